#pragma once
// Calls into the product's hook DLLs, each in a child process: the uninstaller's own executable
// started with an internal switch. A hook that crashes or never returns then costs one child, not
// the uninstall. The child checks the file's signature again while it holds the file open against
// changes, loads it by full path, calls the export and hands the result back over a pipe.
#include <windows.h>

#include <string>

#include "base/WaitLimit.h"

// The internal switch; refused together with any other argument.
constexpr wchar_t kHookCallSwitch[] = L"/HOOKCALL";
// How long a hook DLL may take before its child is ended (the hook executables get 50,000 ms);
// waited through base::WaitLimit.
constexpr DWORD kHookDllTimeLimitMs = 60000;
// The longest text a buffer-form hook may hand back, in characters: the child asks for no more and
// the caller reads no more. A hook that needs more is refused and its reply dropped.
constexpr DWORD kMaxHookReplyChars = 1u << 20;
// How long an ended child may take to go after TerminateProcess; waited through base::WaitLimit.
constexpr DWORD kEndedHookHostWaitMs = 5000;

enum class HookForm : DWORD {
    kOneArgument = 1,  // void __stdcall f(const wchar_t* argument)
    kBuffer = 2,       // int __stdcall f(const wchar_t* argument, wchar_t* buffer, int capacity)
};

// The child checks every library it loads: a request cannot waive the check, since anyone can
// start the signed program with the switch. Any value but kSigner asks for any acceptable signature.
enum class HookSignCheck : DWORD {
    kAny = 1,     // any acceptable signature
    kSigner = 2,  // signed by exactly the named signer
};

struct HookCall {
    std::wstring dll;  // full path
    std::string exportName;
    HookForm form = HookForm::kOneArgument;
    std::wstring argument;
    HookSignCheck check = HookSignCheck::kAny;
    std::wstring signer;  // for kSigner
};

enum class HookOutcome {
    kReturned,      // the export was called and returned
    kNoExport,      // loaded, no such export: nothing called
    kNotLoaded,     // the library did not load
    kRefused,       // the child's own signature or path check refused the file
    kReplyTooLong,  // buffer form: the hook needed more than kMaxHookReplyChars; its reply was dropped
    kCrashed,       // the child ended before the export returned
    kTimedOut,      // the child was ended after the time limit
    kNotStarted,    // the child process (or its watchdog) could not be started
};

struct HookResult {
    HookOutcome outcome = HookOutcome::kNotStarted;
    bool exportFound = false;  // the export was found and about to be called
    std::wstring text;         // buffer form: the text the hook wrote
    DWORD childExitCode = 0;
};

// Runs one call in a child and waits at most limitMs for it.
HookResult CallHookInChild(const HookCall& call, DWORD limitMs = base::WaitLimit(kHookDllTimeLimitMs));

// The program started as the child: the running executable unless set (tests point it at the
// uninstaller, since a test binary does not answer the switch).
void SetHookHostProgram(const std::wstring& path);

// The child's side: serves one call. value: the switch's value (the pipe handles); otherArguments: whether the
// command line held anything besides the switch (then nothing is called). Answers the exit code.
int RunHookHost(const std::wstring& value, bool otherArguments);
