#pragma once
// Ending the product's processes: by executable path, by path prefix below the installation
// directory, and every host of the product's hook library.
#include <windows.h>

#include <string>

#include "base/ProductConstants.h"
#include "base/WaitLimit.h"

// How long the product and its web helper get to exit by themselves; waited through base::WaitLimit.
constexpr DWORD kProductExitWaitMs = 30000;

BOOL GetDebugPrivilege();
// The executable path of a process, its long form when the system shows an 8.3 spelling.
BOOL GetProcessImagePath(DWORD processId, wchar_t* buffer, DWORD size);
// A process runs whose executable path (fullPath) or file name matches target, ignoring case.
bool IsProcessRunning(const wchar_t* target, bool fullPath);
// Terminates every process whose executable path is exactly this one. Always 0.
int KillProcessByPath(const wchar_t* path);
// Terminates every process whose executable lies below the directory prefix, sparing this process
// and its parent, and none below a prefix the run's verdict refuses; killed (optional) receives
// how many. Always 0.
int KillMultiProcesses(const wchar_t* prefix, int* killed = nullptr);
// Whether the process's module list holds this path (ignoring case). The list comes from the
// process itself: a 32-bit caller cannot list a 64-bit process's modules and answers false.
bool ProcessHasModule(DWORD processId, const wchar_t* modulePath);

// The pointer size of an executable image file, from its optional header.
enum class ImageBits { k32, k64, kUnknown };
ImageBits ReadImageBits(const wchar_t* path);
// Whether a process can be checked for the hook library: a process loads libraries of its own
// bitness only, and a 32-bit process (the shipping build on 64-bit Windows) cannot list a 64-bit
// process's modules. A library of unknown bitness could be in either kind of process.
enum class HookHostCheck { kListModules, kCannotHold, kBeyondReach };
HookHostCheck DecideHookHostCheck(bool selfIs32Bit, bool targetIs32Bit, ImageBits library);
BOOL TerminateProcessById(DWORD processId);
// Terminates every process that has the installation directory's Utils\VorlixHp.dll loaded, sparing
// this process and its parent; none when the run's verdict refuses the directory. A 64-bit process
// that could hold the library but whose modules this (32-bit) process cannot list is logged and
// left running.
void KillHookDllHosts(const std::wstring& installDir);
// Asks the product to exit, waits for it and its web helper, ends what still runs from the
// directory (neither for a directory the run's verdict refuses) and hands the desktop wallpaper
// back to Windows.
void KillProcessesInInstallPath(const std::wstring& installDir);
