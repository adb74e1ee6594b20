/*
 * Runs the product's uninstall hooks: programs and DLL exports from the setup config, rundll
 * unregistrations through a signed host under Utils, plug-ins named by values of HKLM keys, and
 * the desk helper. These steps do nothing when SkipsRefusedInstallDir refuses the install
 * directory. Where a file is held by HoldWithoutLinks, the hold spans its signature check and its
 * start. Executables start through RunProgram's ShellExecuteEx, and DLL exports run in a child
 * through CallHookInChild, which checks the signature again.
 */
#include "engine/ProgramCalls.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "base/SmartLogger.h"
#include "base/SystemInfo.h"
#include "base/Text.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "config/SetupConfig.h"
#include "engine/HookHost.h"
#include "engine/PathSafety.h"
#include "engine/ProcessKill.h"
#include "base/Signature.h"
#include "report/identity/ProductProfile.h"

namespace {

// Path cap: the install directory is cut to it, registry value names are read up to it, and
// RunProgram refuses a longer path.
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxQuotedFile = 1023;
// The logger drops a line that is too long, and with it the result the line reports: a hook's reply,
// command line or path is logged by its two ends, short enough for two of them in one line.
constexpr size_t kLoggedTextChars = 200;

std::wstring ForLog(const std::wstring& text) { return base::ShortenedForLog(text, kLoggedTextChars); }

std::wstring Format(const wchar_t* format, ...) {
    wchar_t text[2048];
    va_list arguments;
    va_start(arguments, format);
    // On truncation _vsnwprintf gives a negative count and may leave no terminator; the forced
    // terminator then makes the result the first 2047 characters, so a 3000-character text comes
    // back cut.
    int n = _vsnwprintf(text, 2047, format, arguments);
    va_end(arguments);
    text[2047] = L'\0';
    return n < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(n));
}

std::wstring Extension(const std::wstring& path) {
    // The extension keeps its dot: C:\a\b.DLL gives .DLL, and a name without one gives empty text.
    const wchar_t* dot = ::PathFindExtensionW(path.c_str());
    return dot ? dot : L"";
}

// A registry hook list: each value names a file below the installation directory; the data is
// its argument text. Names that lead elsewhere are skipped, and the whole list when the run's
// verdict refuses the directory.
template <typename Visit>
void ForEachListedHook(const wchar_t* installDir, const wchar_t* subKey, DWORD maxDataBytes, Visit visit) {
    std::wstring directory = installDir;
    if (directory.size() > kMaxPath) directory.resize(kMaxPath);
    if (SkipsRefusedInstallDir(directory, base::PathFileName(subKey).c_str())) return;  // "run_list", "file_pe"
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, subKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY) != ERROR_SUCCESS) return;
    // Enumeration stops at the first failure, whether that is the end of the values or an error.
    for (DWORD index = 0;; ++index) {
        std::wstring name;
        if (key.EnumValueName(index, name, kMaxPath) != ERROR_SUCCESS) break;
        std::wstring path;
        // A value name that ResolveBelow does not place below the directory is logged and skipped;
        // a listed file that does not exist is skipped without a log line.
        if (!ResolveBelow(directory, name, path)) {
            WriteLog(L"hook entry %s is not a path below %s, skipped", name.c_str(), directory.c_str());
            continue;
        }
        if (!base::PathExists(path)) continue;
        // Whatever the value's type, its data is read as the argument text.
        std::vector<BYTE> data(maxDataBytes + sizeof(wchar_t), 0);
        DWORD size = maxDataBytes, type = 0;
        if (::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
            visit(path, nullptr);
            continue;
        }
        std::wstring argument(reinterpret_cast<const wchar_t*>(data.data()));
        visit(path, &argument);
    }
}

// The child checks the signature whatever the entry says: an entry's opt-out spares only the
// parent's own check, and a DLL that is not signed is never loaded.
HookCall MakeCall(const wchar_t* path, const char* exportName, HookForm form, const wchar_t* argument) {
    HookCall call;
    call.dll = path;
    call.exportName = exportName ? exportName : "";
    call.form = form;
    call.argument = argument ? argument : L"";
    call.check = HookSignCheck::kAny;
    return call;
}

// The export in a child; the log's end line follows a call that came back.
HookResult CallInChild(const HookCall& call) {
    HookResult result = CallHookInChild(call);
    if (result.outcome == HookOutcome::kReturned) WriteLog(L"call dll fun end, path=[%s]", call.dll.c_str());
    return result;
}

}  // namespace

BOOL RunProgram(const wchar_t* path, const wchar_t* parameters, int showCommand, bool checkSignature, bool wait,
                DWORD* exitCode, DWORD waitMs) {
    // Answers 0 without starting anything for a null, empty, missing or over-260-character path.
    if (!path || !*path || wcslen(path) > kMaxPath || !base::PathExists(path)) return 0;
    // Held from before its signature is checked until it has started: what is checked is what runs.
    base::UniqueFile held = HoldWithoutLinks(path);
    if (!held) {
        WriteLog(L"file[%s] is reached through a link or cannot be held, not started", path);
        return 0;
    }
    if (checkSignature && !IsFileSigned(path)) {
        WriteLog(L"file[%s] check sign fail, not started", path);
        return 0;
    }
    std::wstring quoted = L"\"" + std::wstring(path) + L"\"";
    if (quoted.size() > kMaxQuotedFile) quoted.resize(kMaxQuotedFile);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // NOCLOSEPROCESS returns the process handle that UniqueHandle then closes; FLAG_NO_UI
    // suppresses error dialogs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = quoted.c_str();
    info.lpParameters = parameters;
    info.nShow = showCommand;
    BOOL started = ::ShellExecuteExW(&info);
    // ShellExecuteEx can succeed with no process handle, and then there is neither a wait nor an
    // exit code.
    base::UniqueHandle process(started ? info.hProcess : nullptr);
    if (started && wait && process) ::WaitForSingleObject(process.Get(), waitMs);
    // exitCode is set only when a handle yields one; if the program still runs after a timed-out
    // wait, it reads STILL_ACTIVE (259) and the call still reports a start.
    if (exitCode) {
        if (!started) return 0;
        DWORD code = 0;
        if (process && ::GetExitCodeProcess(process.Get(), &code)) *exitCode = code;
    }
    return started;
}

void CallExe(const wchar_t* path, const wchar_t* commandLine, bool checkSignature, bool wait, DWORD waitMs) {
    if (!path || !base::PathExists(path)) return;
    // Running instances of this file are ended before it starts again; the start's result is only
    // logged, since CallExe returns nothing.
    KillProcessByPath(path);
    const std::wstring loggedPath = ForLog(path), loggedCommand = ForLog(commandLine ? commandLine : L"");
    WriteLog(L"call exe begin, path=[%s] cmd=[%s]", loggedPath.c_str(), loggedCommand.c_str());
    BOOL started = RunProgram(path, commandLine, SW_SHOWNORMAL, checkSignature, wait, nullptr, waitMs);
    WriteLog(L"call exe return [%d], path=[%s], cmd=[%s], sync[%d]", started, loggedPath.c_str(), loggedCommand.c_str(),
             wait ? 1 : 0);
}

void CallDllExport(const wchar_t* path, const char* exportName, const wchar_t* argument, bool checkSignature) {
    if (!path) return;
    // The parent's check is optional, but MakeCall has the child check any signature, so an
    // unsigned DLL is not called; the export's result is dropped.
    if (checkSignature && !IsFileSigned(path)) {
        WriteLog(L"file[%s] check sign fail.", path);
        return;
    }
    CallInChild(MakeCall(path, exportName, HookForm::kOneArgument, argument));
}

std::wstring CallDllInterfaceEx(const wchar_t* path, const char* exportName, const wchar_t* argument,
                                bool checkSignature) {
    WriteLog(L"Call Dll Interface Ex ,path=[%s]", path ? path : L"");
    if (!path) return std::wstring();
    if (checkSignature && !IsFileSigned(path)) {
        WriteLog(L"file[%s] check sign fail", path);
        return std::wstring();
    }
    // The kBuffer form returns the export's text; a null path or a failed check gives empty text.
    return CallInChild(MakeCall(path, exportName, HookForm::kBuffer, argument)).text;
}

DWORD ProgramItemWaitMs(INT32 waitTime) {
    // A negative waitTime becomes a huge DWORD, so -1, 0 and anything above kHookExeWaitMs all
    // give kHookExeWaitMs; a value within the cap stays as it is.
    DWORD wait = static_cast<DWORD>(waitTime);
    return wait == 0 || wait > kHookExeWaitMs ? kHookExeWaitMs : wait;
}

// Here only a negative value takes the default: 0 stays 0, and a large value is not capped before
// base::WaitLimit.
DWORD RundllItemWaitMs(INT32 waitTime) { return waitTime < 0 ? kHookExeWaitMs : static_cast<DWORD>(waitTime); }

int CallProgramsOnUninst(ISetupConfig* config, const wchar_t* installDir, size_t length) {
    if (!installDir) return 0;
    // The directory is the first length characters, no more than the string holds and no more than
    // 260: length 1000 on a 50-character string gives 50.
    std::wstring directory(installDir, std::min(std::min(length, wcslen(installDir)), kMaxPath));
    if (SkipsRefusedInstallDir(directory, L"program calls")) return 0;
    // A null config gives no items; the function still answers 1 once the directory is accepted,
    // whatever the items did.
    int count = config ? config->GetUninstProgramCount() : 0;
    for (int i = 0; i < count; ++i) {
        SetupProgram item = {};
        if (!config->GetUninstProgram(i, &item)) continue;
        std::wstring path = base::JoinPath(directory, item.fileName);
        if (!base::PathExists(path)) {
            WriteLog(L"file[%s] is not exist", path.c_str());
            continue;
        }
        base::UniqueFile held = HoldWithoutLinks(path);  // unchanged from its check until its call
        if (!held) {
            WriteLog(L"file[%s] is reached through a link or cannot be held, skipped", path.c_str());
            continue;
        }
        // A non-empty signType requires that signer, otherwise any valid signature passes; an item
        // that fails is skipped.
        bool bySigner = item.signType[0] != L'\0';
        if (bySigner ? !IsFileSignedBy(path.c_str(), item.signType) : !IsFileSigned(path.c_str())) {
            WriteLog(L"check sign fail, signType[%s], filepath[%s]", item.signType, path.c_str());
            continue;
        }
        if (_wcsicmp(item.type, L"exe") == 0) {
            // The signature was checked above on the held file, so CallExe does not check again;
            // sync decides whether to wait.
            CallExe(path.c_str(), item.cmdline, false, item.sync != 0,
                    base::WaitLimit(ProgramItemWaitMs(item.waitTime)));
        } else if (_wcsicmp(item.type, L"dll") == 0) {
            char exportName[kMaxPath * 2] = {};
            ::WideCharToMultiByte(CP_THREAD_ACP, 0, item.funcName, -1, exportName, sizeof(exportName) - 1, nullptr,
                                  nullptr);
            // The parent checked by the item's rule; the child checks again by the same rule.
            HookCall call;
            call.dll = path;
            call.exportName = exportName;
            call.argument = item.para;
            call.check = bySigner ? HookSignCheck::kSigner : HookSignCheck::kAny;
            call.signer = item.signType;
            CallInChild(call);
        }
    }
    return 1;
}

int RundllUnregisterOnUninst(ISetupConfig* config, const wchar_t* installDir) {
    if (!installDir || SkipsRefusedInstallDir(installDir, L"rundll unregistration")) return 0;
    std::wstring directory = installDir;
    std::wstring host =
        base::JoinPath(base::JoinPath(directory, kUtilsFolder), Is64BitSystem() ? kRundllHost64File : kRundllHostFile);
    base::UniqueFile held = HoldWithoutLinks(host);  // unchanged from its check until its last run
    // Without a held, signed host for this system's bitness, no item runs and the answer is 0.
    if (!held || !IsFileSigned(host.c_str())) return 0;
    static const std::vector<SetupRundll> kNone;
    const std::vector<SetupRundll>& items = config ? config->RundllItems() : kNone;
    for (size_t i = 0; i < items.size(); ++i) {
        std::wstring dll = base::JoinPath(directory, items[i].fileName);
        if (!base::PathExists(dll)) {
            WriteLog(L"file[%s] is not exist", dll.c_str());
            continue;
        }
        // For dll C:\P\a.dll, entry X and cmdline /u, the host gets --dll="C:\P\a.dll" --entry=X
        // /u.
        std::wstring commandLine = Format(L"--dll=\"%s\" --entry=%s %s", dll.c_str(), items[i].entry, items[i].cmdline);
        // Each item runs until it ends or reaches its wait limit before the next one starts; the
        // host's signature was checked once above.
        CallExe(host.c_str(), commandLine.c_str(), false, true, base::WaitLimit(RundllItemWaitMs(items[i].waitTime)));
    }
    return 1;
}

void CallRunListPlugins(const wchar_t* installDir) {
    if (!installDir || !base::PathExists(installDir)) return;
    // 260 bytes of data: at most 129 characters and the terminator. Longer data is not read and
    // the plug-in gets an empty argument.
    ForEachListedHook(installDir, kRunListKey, 260, [](const std::wstring& path, const std::wstring* data) {
        // A value whose data is missing or too long gives an empty argument, and the plug-in still
        // runs.
        std::wstring argument = data ? *data : std::wstring();
        bool check = true;
        // /Regtest anywhere in the argument drops the parent's check: an .EXE then starts
        // unchecked, while a DLL's child still checks any signature.
        if (argument.find(L"/Regtest") != std::wstring::npos) {
            WriteLog(L"Regtest, no need to check sign.");
            check = false;
        }
        std::wstring extension = Extension(path);
        WriteLog(L"file extension:%s", extension.c_str());
        // Both .DLL and .TPI files, in any case, get the buffer form of Uninst; other extensions
        // are ignored.
        if (_wcsicmp(extension.c_str(), L".DLL") == 0 || _wcsicmp(extension.c_str(), L".TPI") == 0) {
            std::wstring text = CallDllInterfaceEx(path.c_str(), "Uninst", argument.c_str(), check);
            WriteLog(L"CallDllInterfaceEx return value=%s", ForLog(text).c_str());
        } else if (_wcsicmp(extension.c_str(), L".EXE") == 0) {
            // The argument comes first, then the product code and pid of profile 0: /x becomes /x
            // --PRODUCT=code --PID=pid.
            std::wstring commandLine = Format(L"%s --PRODUCT=%s --PID=%s", argument.c_str(),
                                              GetProfileProductCode(0).c_str(), GetProfilePid(0).c_str());
            // Same sequence as CallExe, but always waited on, with the run list's own limit and
            // the /Regtest-dependent check.
            KillProcessByPath(path.c_str());
            const std::wstring loggedPath = ForLog(path), loggedCommand = ForLog(commandLine);
            WriteLog(L"call exe begin, path=[%s] ,cmd=[%s]", loggedPath.c_str(), loggedCommand.c_str());
            BOOL started = RunProgram(path.c_str(), commandLine.c_str(), SW_SHOWNORMAL, check, true, nullptr,
                                      base::WaitLimit(kRunListExeWaitMs));
            WriteLog(L"call exe return [%d],path=[%s],cmd[%s],sync[%d]", started, loggedPath.c_str(),
                     loggedCommand.c_str(), 1);
        }
    });
}

void CallFilePeHooks(const wchar_t* installDir) {
    if (!installDir || !base::PathExists(installDir)) return;
    ForEachListedHook(installDir, kFilePeKey, 4096, [](const std::wstring& path, const std::wstring* argument) {
        // Unlike the run list, an entry whose data cannot be read, such as data over 4096 bytes,
        // is skipped entirely.
        if (!argument) return;
        std::wstring extension = Extension(path);
        if (_wcsicmp(extension.c_str(), L".dll") == 0) {
            if (!IsFileSigned(path.c_str())) {
                WriteLog(L"file[%s] check sign fail.", path.c_str());
                return;
            }
            CallInChild(MakeCall(path.c_str(), "Uninst", HookForm::kOneArgument, argument->c_str()));
        } else if (_wcsicmp(extension.c_str(), L".exe") == 0) {
            // The exe's signature is always checked by RunProgram, and the exe is waited on.
            std::wstring commandLine = *argument + L" /uninstall /product=ziver";
            CallExe(path.c_str(), commandLine.c_str(), true, true, base::WaitLimit(kHookExeWaitMs));
        }
    });
}

void RunDeskHelper(const std::wstring& installDir) {
    std::wstring helper = base::JoinPath(installDir, kDeskHelperProgram);
    if (installDir.empty() || SkipsRefusedInstallDir(installDir, L"desk helper")) return;
    base::UniqueFile held = HoldWithoutLinks(helper);  // unchanged from its check until it has started
    if (!held || !IsFileSigned(helper.c_str())) return;
    // The helper's quoted path is both the program and the /LockHomePagePath value; CreateProcessW
    // may write into its command line, hence the mutable buffer.
    std::wstring commandLine =
        Format(L"\"%s\" %s /LockHomePagePath=\"%s\" /Pid=vorlixwp", helper.c_str(), L"/UnInstallDesk", helper.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return;
    base::UniqueHandle process(info.hProcess), thread(info.hThread);
    // On timeout only a line is logged and the helper keeps running; the handles close on return
    // either way.
    if (::WaitForSingleObject(process.Get(), base::WaitLimit(kDeskHelperWaitMs)) == WAIT_TIMEOUT)
        WriteLog(L"等待进程退出超时");
}
