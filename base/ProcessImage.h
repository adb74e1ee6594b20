#pragma once
// The executable path of a process, read the one way that reaches every process from either build:
// PROCESS_QUERY_LIMITED_INFORMATION and QueryFullProcessImageNameW ask the kernel, so a 32-bit
// process on 64-bit Windows reads a 64-bit process's path too (and a protected one's). Reading the
// target's own module list (GetModuleFileNameEx, a Toolhelp module snapshot) fails from a 32-bit
// process for a 64-bit target, and needs PROCESS_VM_READ besides.
#include <windows.h>

#include <string>

namespace base {

// The Win32 path of the process's executable, its long form when the system shows an 8.3
// spelling. False, with GetLastError's answer in *error when given, when it cannot be read.
bool ReadProcessImagePath(DWORD processId, std::wstring& path, DWORD* error = nullptr);
// The same through a handle the caller holds (with at least PROCESS_QUERY_LIMITED_INFORMATION),
// for a caller that must know the process is the one it opened.
bool ReadProcessImagePath(HANDLE process, std::wstring& path);

// Whether a process runs 32-bit code: on 64-bit Windows a WoW64 process, on 32-bit Windows every
// process. False with *is32Bit unset when the process cannot be asked.
bool IsProcess32Bit(HANDLE process, bool is64BitSystem, bool& is32Bit);

}  // namespace base
