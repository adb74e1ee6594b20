#include "engine/ProcessKill.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <vector>

#include "base/Text.h"
#include "base/SmartLogger.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "engine/PathSafety.h"
#include "engine/Wallpaper.h"

namespace {

constexpr DWORD kImagePathLength = 1024;
constexpr size_t kMaxTargetLength = 260;
constexpr size_t kMinPrefixLength = 4;
constexpr DWORD kPollPauseMs = 50;
constexpr DWORD kRunningLogIntervalMs = 1000;

// Every process id, however many there are: the buffer grows until the answer leaves room. The
// first guess is small, so that a busy machine's list takes the same path as a test prefix's.
constexpr size_t kFirstProcessGuess = 16;

bool EnumerateProcessIds(std::vector<DWORD>& ids) {
    GetDebugPrivilege();
    for (size_t capacity = kFirstProcessGuess; capacity <= (1u << 22); capacity *= 2) {
        ids.assign(capacity, 0);
        DWORD bytes = 0;
        if (!::EnumProcesses(ids.data(), static_cast<DWORD>(capacity * sizeof(DWORD)), &bytes)) return false;
        if (bytes < capacity * sizeof(DWORD)) {
            ids.resize(bytes / sizeof(DWORD));
            return true;
        }
    }
    return false;
}

bool IsPathSeparator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

// The parent of this process, 0 when it cannot be told.
DWORD ParentProcessId() {
    struct BasicInformation {  // PROCESS_BASIC_INFORMATION with its parent field named
        LONG_PTR exitStatus;
        PVOID pebBaseAddress;
        ULONG_PTR affinityMask;
        LONG_PTR basePriority;
        ULONG_PTR uniqueProcessId;
        ULONG_PTR inheritedFromUniqueProcessId;
    };
    using NtQueryInformationProcessFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? reinterpret_cast<NtQueryInformationProcessFn>(
                             reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryInformationProcess")))
                       : nullptr;
    if (!query) return 0;
    base::UniqueHandle self(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ::GetCurrentProcessId()));
    if (!self) return 0;
    BasicInformation info = {};
    ULONG returned = 0;
    if (query(self.Get(), 0 /* ProcessBasicInformation */, &info, sizeof(info), &returned) < 0) return 0;
    return static_cast<DWORD>(info.inheritedFromUniqueProcessId);
}

// The long spelling of an existing path (8.3 components expanded), else the path as given.
std::wstring LongForm(const std::wstring& path) {
    wchar_t longPath[kImagePathLength] = {};
    DWORD length = ::GetLongPathNameW(path.c_str(), longPath, kImagePathLength);
    return length > 0 && length < kImagePathLength ? std::wstring(longPath, length) : path;
}

// GetProcessImagePath; quiet keeps the failures of protected processes out of the log.
BOOL ReadImagePath(DWORD processId, wchar_t* buffer, DWORD size, bool quiet) {
    if (!buffer || size < 100) return FALSE;
    base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) {
        if (!quiet)
            WriteLog(L"[kill] OpenProcess Failed: pid = %d, error = %d", static_cast<int>(processId),
                     static_cast<int>(::GetLastError()));
        return FALSE;
    }
    wchar_t path[kImagePathLength] = {};
    if (!::GetModuleFileNameExW(process.Get(), nullptr, path, kImagePathLength)) {
        if (!quiet)
            WriteLog(L"[kill] GetModuleFileNameEx Failed: pid = %d, error = %d", static_cast<int>(processId),
                     static_cast<int>(::GetLastError()));
        return FALSE;
    }
    std::wstring result = wcschr(path, L'~') ? LongForm(path) : std::wstring(path);  // an 8.3 spelling
    wcsncpy(buffer, result.c_str(), size - 1);
    buffer[size - 1] = L'\0';
    return TRUE;
}

bool ReadUpperImagePath(DWORD processId, bool quiet, std::wstring& upperPath) {
    wchar_t path[kImagePathLength] = {};
    if (!ReadImagePath(processId, path, kImagePathLength, quiet)) return false;
    upperPath = base::UpperCase(path);
    return true;
}

// The upper-case executable path of a running process matching target.
bool FindRunningProcess(const std::wstring& upperTarget, bool fullPath, bool quiet, std::wstring& upperPath) {
    std::vector<DWORD> ids;
    if (!EnumerateProcessIds(ids)) return false;
    for (DWORD id : ids) {
        std::wstring path;
        if (!ReadUpperImagePath(id, quiet, path)) continue;
        std::wstring compared = fullPath ? path : base::PathFileName(path);
        if (compared == upperTarget) {
            upperPath = path;
            return true;
        }
    }
    return false;
}

// Whether the run's verdict refuses a directory, below which no process is then ended; logs why.
bool RefusedAsPrefix(const wchar_t* directory, const wchar_t* caller) {
    std::wstring reason;
    if (!IsDangerousInstallDir(directory, &reason)) return false;
    WriteLog(L"%s: %s is %s: no process is ended by its path", caller, directory, reason.c_str());
    return true;
}

// Waits until neither the product nor its web helper runs, at most the product's exit time.
void WaitForProductExit(const std::wstring& installDir) {
    std::wstring directory = LongForm(installDir);  // process paths are long forms
    const std::wstring targets[] = {base::UpperCase(base::JoinPath(directory, kMainProgramFile).c_str()),
                                    base::UpperCase(base::JoinPath(directory, kWebHelperFile).c_str())};
    DWORD start = ::GetTickCount();
    const DWORD limitMs = base::WaitLimit(kProductExitWaitMs);
    DWORD lastLogged = 0;
    bool loggedOnce = false;
    for (;;) {
        // One pass a second writes its lines; the passes between stay quiet.
        DWORD now = ::GetTickCount();
        bool logPass = !loggedOnce || now - lastLogged >= kRunningLogIntervalMs;
        std::wstring running;
        if (!FindRunningProcess(targets[0], true, !logPass, running) &&
            !FindRunningProcess(targets[1], true, !logPass, running))
            return;
        if (logPass) {
            WriteLog(L"process: %s is running", running.c_str());
            lastLogged = now;
            loggedOnce = true;
        }
        if (::GetTickCount() - start > limitMs) return;
        ::Sleep(kPollPauseMs);
    }
}

}  // namespace

// Enabling a privilege cannot raise a structured exception in practice, and this compiler has no
// __try to guard it with, so the call is made unguarded.
BOOL GetDebugPrivilege() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return FALSE;
    base::UniqueHandle token(raw);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) return FALSE;
    return ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
}

BOOL GetProcessImagePath(DWORD processId, wchar_t* buffer, DWORD size) {
    return ReadImagePath(processId, buffer, size, false);
}

bool IsProcessRunning(const wchar_t* target, bool fullPath) {
    if (!target) return false;
    std::wstring upperTarget = base::UpperCase(std::wstring(target).substr(0, kMaxTargetLength).c_str());
    std::wstring running;
    if (!FindRunningProcess(upperTarget, fullPath, false, running)) return false;
    WriteLog(L"process: %s is running", running.c_str());
    return true;
}

int KillProcessByPath(const wchar_t* path) {
    if (!path || wcslen(path) > kMaxTargetLength) return 0;
    std::vector<DWORD> ids;
    if (!EnumerateProcessIds(ids)) return 0;
    std::wstring upperTarget = base::UpperCase(path);
    for (DWORD id : ids) {
        std::wstring running;
        if (!ReadUpperImagePath(id, false, running) || running != upperTarget) continue;
        base::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
        if (process) ::TerminateProcess(process.Get(), 0);
        WriteLog(L"Kill process: %s", path);
    }
    return 0;
}

int KillMultiProcesses(const wchar_t* prefix, int* killed) {
    WriteLog(L"enter KillMultiProcesses");
    if (!prefix) return 0;
    size_t length = wcslen(prefix);
    if (length < kMinPrefixLength || length > kMaxTargetLength) return 0;
    if (killed) *killed = 0;
    if (RefusedAsPrefix(prefix, L"KillMultiProcesses")) return 0;
    std::vector<DWORD> ids;
    if (!EnumerateProcessIds(ids)) {
        WriteLog(L"EnumProcesses fail dwError = %lu", ::GetLastError());
        return 0;
    }
    // Process paths are long forms: compare with the long form of the folder (a root keeps its
    // separator, so a prefix that ends in one is already a whole folder name).
    std::wstring upperPrefix = base::UpperCase(LongForm(prefix).c_str());
    length = upperPrefix.size();
    bool prefixEndsFolder = IsPathSeparator(upperPrefix.back());
    DWORD self = ::GetCurrentProcessId(), parent = ParentProcessId();
    int count = 0;
    for (DWORD id : ids) {
        if (id == self || (parent != 0 && id == parent)) continue;
        std::wstring path;
        if (!ReadUpperImagePath(id, false, path)) continue;
        // Below the folder only: "C:\VORLIX" must not take "C:\VORLIXTOOLS\TOOL.EXE".
        if (path.size() <= length || path.compare(0, length, upperPrefix) != 0) continue;
        if (!prefixEndsFolder && !IsPathSeparator(path[length])) continue;
        TerminateProcessById(id);
        WriteLog(L"Kill process: %s", path.c_str());
        ++count;
    }
    if (killed) *killed = count;
    WriteLog(L"end KillMultiProcesses");
    return 0;
}

bool ProcessHasModule(DWORD processId, const wchar_t* modulePath) {
    if (!modulePath) return false;
    base::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId));
    if (!snapshot) return false;
    base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) return false;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32FirstW(snapshot.Get(), &entry); more; more = ::Module32NextW(snapshot.Get(), &entry)) {
        wchar_t name[MAX_PATH] = {};
        if (!::GetModuleFileNameExW(process.Get(), entry.hModule, name, MAX_PATH)) continue;
        if (_wcsicmp(name, modulePath) == 0) return true;
    }
    return false;
}

BOOL TerminateProcessById(DWORD processId) {
    base::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    if (!process) return FALSE;
    return ::TerminateProcess(process.Get(), 0);
}

void KillHookDllHosts(const std::wstring& installDir) {
    std::wstring directory = installDir.substr(0, kMaxTargetLength);
    if (directory.empty() || SkipsRefusedInstallDir(directory, L"ending the hook library's hosts")) return;
    GetDebugPrivilege();
    base::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    std::wstring library = base::JoinPath(base::JoinPath(directory, kUtilsFolder), kHookLibraryFile);
    wchar_t shortForm[MAX_PATH] = {};
    DWORD shortLength = ::GetShortPathNameW(library.c_str(), shortForm, MAX_PATH);
    if (shortLength == 0 || shortLength >= MAX_PATH) shortForm[0] = L'\0';

    DWORD self = ::GetCurrentProcessId(), parent = ParentProcessId();  // spared, as by KillMultiProcesses
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self || (parent != 0 && entry.th32ProcessID == parent)) continue;
        if (!ProcessHasModule(entry.th32ProcessID, library.c_str()) &&
            !(shortForm[0] && ProcessHasModule(entry.th32ProcessID, shortForm)))
            continue;
        base::UniqueHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
        if (process) ::TerminateProcess(process.Get(), 0xFFFFFFFF);
    }
}

void KillProcessesInInstallPath(const std::wstring& installDir) {
    base::UniqueHandle exitEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kProductExitEventName));
    if (exitEvent) ::SetEvent(exitEvent.Get());
    exitEvent.Reset();
    WriteLog(L"enter KillProcessesInInstallPath szTargetDir=%s", installDir.c_str());
    if (installDir.size() <= kMinPrefixLength) return;

    if (!RefusedAsPrefix(installDir.c_str(), L"KillProcessesInInstallPath")) {
        WaitForProductExit(installDir);
        KillMultiProcesses(installDir.c_str());
    }
    RestoreDesktopWallpaper();
    WriteLog(L"end KillProcessesInInstallPath");
}
