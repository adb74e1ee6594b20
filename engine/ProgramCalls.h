#pragma once
// The product's clean-up hooks, called before the uninstaller removes anything: the setup
// project's program and rundll lists, the run_list and file_pe lists below the product's App
// Paths key, the desk helper and the wallpaper helper. Every hook is signature-checked unless its
// entry opts out, and a DLL hook always (its child checks it); no failure stops the uninstall. DLL exports run in a
// child (engine/HookHost.h).
#include <windows.h>

#include <string>

#include "base/ProductConstants.h"
#include "base/WaitLimit.h"

class ISetupConfig;

// The wait of the executable hooks: a program item's WaitTime of 0 or above this (compared
// unsigned) becomes this. Every wait below goes through base::WaitLimit.
constexpr DWORD kHookExeWaitMs = 50000;
constexpr DWORD kRunListExeWaitMs = 60000;
constexpr DWORD kDeskHelperWaitMs = 5000;

// Starts a program through the shell. Nonzero when it started; exitCode (optional) receives its
// exit code after the wait, and is left 0-answering when the start failed.
BOOL RunProgram(const wchar_t* path, const wchar_t* parameters, int showCommand, bool checkSignature, bool wait,
                DWORD* exitCode, DWORD waitMs);
void CallExe(const wchar_t* path, const wchar_t* commandLine, bool checkSignature, bool wait, DWORD waitMs);
// One-argument form.
void CallDllExport(const wchar_t* path, const char* exportName, const wchar_t* argument, bool checkSignature);
// Buffer form; answers the text the hook wrote (empty when nothing was called).
std::wstring CallDllInterfaceEx(const wchar_t* path, const char* exportName, const wchar_t* argument,
                                bool checkSignature);

// The WaitTime of a program item as it is waited for.
DWORD ProgramItemWaitMs(INT32 waitTime);
// The WaitTime of a rundll item as it is waited for: as written, but a negative one (which would
// wait forever) waits kHookExeWaitMs, the program items' bound.
DWORD RundllItemWaitMs(INT32 waitTime);

// Each of these calls nothing for an installation directory the run's verdict refuses.
// 0 for a null or refused directory, else 1.
int CallProgramsOnUninst(ISetupConfig* config, const wchar_t* installDir, size_t length);
// 0 for a null or refused directory or an unsigned rundll host, else 1.
int RundllUnregisterOnUninst(ISetupConfig* config, const wchar_t* installDir);
void CallRunListPlugins(const wchar_t* installDir);
void CallFilePeHooks(const wchar_t* installDir);
void RunDeskHelper(const std::wstring& installDir);
