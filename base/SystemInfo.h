#pragma once
// Facts about the running Windows, each computed once per process.
#include <windows.h>

#include <vector>

BOOL IsWindows10OrLater();
BOOL Is64BitSystem();

// This build's bitness: the shipping build is 32-bit, the test build 64-bit.
constexpr bool kIs32BitProcess = sizeof(void*) == 4;

// The folder below the Windows directory that holds the system's own (native) programs: a 32-bit
// process on 64-bit Windows is shown SysWOW64 under "System32" and reaches the native folder only
// through the "Sysnative" alias.
const wchar_t* NativeSystemFolderName(bool is32BitProcess, bool is64BitSystem);

// The environment variables that name 64-bit Windows's own program folders where the known-folder
// manager cannot (it names no 64-bit program folder to a 32-bit process); none where it names them.
std::vector<const wchar_t*> NativeProgramFolderVariables(bool is32BitProcess, bool is64BitSystem);

// The decisions behind the two tests, for the version numbers and architectures they see.
bool IsWindows10OrLaterVersion(DWORD major, DWORD minor);
bool IsNative64BitArchitecture(WORD processorArchitecture);
