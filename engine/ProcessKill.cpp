#include "engine/ProcessKill.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <vector>

#include "base/Text.h"
#include "base/SmartLogger.h"
#include "base/Owners.h"
#include "base/Module.h"
#include "base/Path.h"
#include "base/ProcessImage.h"
#include "base/SystemInfo.h"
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
    auto query = base::NtdllEntry<NtQueryInformationProcessFn>("NtQueryInformationProcess");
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

// The image path of a process; quiet keeps the failures of protected processes out of the log.
bool ReadLoggedImagePath(DWORD processId, bool quiet, std::wstring& path) {
    DWORD error = 0;
    if (base::ReadProcessImagePath(processId, path, &error)) return true;
    if (!quiet)
        WriteLog(L"[kill] image path unreadable: pid = %d, error = %d", static_cast<int>(processId),
                 static_cast<int>(error));
    return false;
}

bool ReadUpperImagePath(DWORD processId, bool quiet, std::wstring& upperPath) {
    std::wstring path;
    if (!ReadLoggedImagePath(processId, quiet, path)) return false;
    upperPath = base::UpperCase(path.c_str());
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
    std::wstring path;
    if (!buffer || size < 100 || !ReadLoggedImagePath(processId, false, path)) return FALSE;
    if (path.size() >= size) return FALSE;  // a cut path could name another file
    wcscpy(buffer, path.c_str());
    return TRUE;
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

// The module list comes from the process itself; a 32-bit caller gets none of a 64-bit process
// (DecideHookHostCheck keeps those out). Toolhelp names each module by its full path.
bool ProcessHasModule(DWORD processId, const wchar_t* modulePath) {
    if (!modulePath) return false;
    base::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId));
    if (!snapshot) return false;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32FirstW(snapshot.Get(), &entry); more; more = ::Module32NextW(snapshot.Get(), &entry))
        if (_wcsicmp(entry.szExePath, modulePath) == 0) return true;
    return false;
}

HookHostCheck DecideHookHostCheck(bool selfIs32Bit, bool targetIs32Bit, ImageBits library) {
    // A process loads libraries of its own bitness only.
    if ((library == ImageBits::k32 && !targetIs32Bit) || (library == ImageBits::k64 && targetIs32Bit))
        return HookHostCheck::kCannotHold;
    if (selfIs32Bit && !targetIs32Bit) return HookHostCheck::kBeyondReach;
    return HookHostCheck::kListModules;
}

ImageBits ReadImageBits(const wchar_t* path) {
    base::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ImageBits::kUnknown;
    IMAGE_DOS_HEADER dos = {};
    DWORD read = 0;
    if (!::ReadFile(file.Get(), &dos, sizeof(dos), &read, nullptr) || read != sizeof(dos) ||
        dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0)
        return ImageBits::kUnknown;
    struct {
        DWORD signature;
        IMAGE_FILE_HEADER file;
        WORD optionalMagic;
    } nt = {};
    LARGE_INTEGER offset = {};
    offset.QuadPart = dos.e_lfanew;
    if (!::SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN) ||
        !::ReadFile(file.Get(), &nt, sizeof(nt), &read, nullptr) || read != sizeof(nt) ||
        nt.signature != IMAGE_NT_SIGNATURE)
        return ImageBits::kUnknown;
    // The optional header's magic tells the image's pointer size, whatever its machine.
    if (nt.optionalMagic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) return ImageBits::k32;
    if (nt.optionalMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) return ImageBits::k64;
    return ImageBits::kUnknown;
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
    const bool is64BitSystem = Is64BitSystem() != FALSE;
    const bool selfIs32Bit = kIs32BitProcess;
    const ImageBits libraryBits = ReadImageBits(library.c_str());
    int beyondReach = 0;

    DWORD self = ::GetCurrentProcessId(), parent = ParentProcessId();  // spared, as by KillMultiProcesses
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self || (parent != 0 && entry.th32ProcessID == parent)) continue;
        base::UniqueHandle query(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        bool targetIs32Bit = false;
        if (!query || !base::IsProcess32Bit(query.Get(), is64BitSystem, targetIs32Bit)) continue;
        switch (DecideHookHostCheck(selfIs32Bit, targetIs32Bit, libraryBits)) {
            case HookHostCheck::kCannotHold:
                continue;
            case HookHostCheck::kBeyondReach:
                ++beyondReach;
                continue;
            case HookHostCheck::kListModules:
                break;
        }
        if (!ProcessHasModule(entry.th32ProcessID, library.c_str()) &&
            !(shortForm[0] && ProcessHasModule(entry.th32ProcessID, shortForm)))
            continue;
        base::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        if (process) ::TerminateProcess(process.Get(), 0xFFFFFFFF);
    }
    if (beyondReach > 0)
        WriteLog(
            L"hook library hosts: %d 64-bit processes could hold %s but a 32-bit process cannot list their "
            L"modules: left running",
            beyondReach, library.c_str());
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
