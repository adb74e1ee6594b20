#include "app/Relocation.h"

#include <ntsecapi.h>
#include <psapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "app/runmode/CommandParser.h"
#include "base/Module.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/ProcessImage.h"
#include "base/ProcessTime.h"
#include "base/ProductConstants.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/TempFolders.h"
#include "base/WindowsVersion.h"
#include "config/ResourceUnpack.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"
#include "engine/ProgramCalls.h"
#include "engine/Registration.h"
#include "engine/Uninstaller.h"
#include "report/net/Statistic.h"

namespace {

constexpr wchar_t kReadyUninstallSwitch[] = L"/READYUNINSTALL";
constexpr size_t kMaxParentPath = 260;
constexpr size_t kTicketBytes = 16;
constexpr DWORD kHandOverPollMs = 50;
// Stage 1 ends once the copy has taken over: "uninstall_from" gets this long from its send to
// leave. The copy waits for stage 1 before its file phase, for clearly longer.
constexpr DWORD kEventLeaveWaitMs = 3000;
static_assert(kEventLeaveWaitMs * 4 <= kPredecessorEndWaitMs, "the copy outwaits stage 1's event");
// The ticket file: Administrators and SYSTEM only, nothing inherited.
constexpr wchar_t kTicketDacl[] = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)";

// NtQueryInformationProcess's basic information (class 0): 24 bytes in the 32-bit build.
struct BasicProcessInformation {
    LONG exitStatus;
    void* pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR inheritedFromUniqueProcessId;
};
static_assert(sizeof(void*) != 4 || sizeof(BasicProcessInformation) == 24, "the 32-bit record is 24 bytes");
using NtQueryInformationProcessFn = LONG(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);

GUID (*gGuidSource)() = nullptr;

// The claimed ticket, open with delete-on-close until the mutex is held, and the parent that wrote it.
base::UniqueFile gClaimedTicket;
base::UniqueHandle gTicketParent;
// The copy's own folder, held from before the claim (while stage 1 still holds it) to the tear-down.
base::UniqueFile gOwnFolder;

// The App Paths value "path" of the main program, rewritten with directory (32-bit view).
bool RewriteInstallDirValue(const std::wstring& directory) {
    base::CRegistryKey key;
    if (key.CreateNoLink(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_SET_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS)
        return false;
    key.DeleteValue(L"path");
    return key.SetString(L"path", directory) == ERROR_SUCCESS;
}

// Step 1: the installation directory, repaired from the uninstaller's own folder when the value is
// gone and the main program lies beside the uninstaller.
bool FindInstallDir(std::wstring& installDir) {
    installDir = GetRegisteredInstallDir();
    if (!installDir.empty()) return true;
    std::wstring own = base::ModuleDirectory();
    if (own.empty() || !base::IsExistingFile(base::JoinPath(own, kMainProgramFile))) return false;
    if (!RewriteInstallDirValue(own)) WriteLog(L"rewrite install dir value failed, error = %d", ::GetLastError());
    installDir = own;
    return true;
}

bool CopyInto(const std::wstring& source, const std::wstring& target) {
    return ::CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

// The parent's file name without its extension: cut at its last dot.
std::wstring ParentName(const std::wstring& path) {
    std::wstring name = base::PathFileName(path);
    size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

void ReportLaunchedFrom(const std::wstring& parentPath) {
    std::wstring version;
    const base::WindowsVersion& kernel = base::KernelWindowsVersion();
    if (kernel.major != 0) version = std::to_wstring(kernel.major) + L"." + std::to_wstring(kernel.minor);
    std::wstring extra = L"&ex1=" + ParentName(parentPath) + L"&ex2=" + version;
    CStatistic::Instance()->SendEvent(L"uninstall_from", extra.c_str(), FALSE, StatisticCallback());
}

// Waits for the event's sending thread, not for a callback: offline the thread sends nothing and
// calls nothing back, and a slow server answers late. One bound, counted from the send.
void AwaitLaunchedFrom(DWORD sentAt) {
    DWORD spent = ::GetTickCount() - sentAt;
    DWORD left = spent < kEventLeaveWaitMs ? kEventLeaveWaitMs - spent : 0;
    if (!CStatistic::Instance()->WaitForPendingSends(left))
        WriteLog(L"uninstall_from still sending after %lu ms, going on", kEventLeaveWaitMs);
}

// Waits until the copy has closed (and so deleted) the ticket: it then holds the mutex.
void WaitForHandOver(const std::wstring& ticket) {
    for (DWORD waited = 0; waited < kHandOverWaitMs; waited += kHandOverPollMs) {
        if (!base::PathExists(ticket)) return;
        ::Sleep(kHandOverPollMs);
    }
    WriteLog(L"the copy did not take over in time");
}

std::wstring CopyCommandLine(const wchar_t* commandLine, bool silent, const std::wstring& bits) {
    std::wstring line = std::wstring(commandLine ? commandLine : L"") + L"  " + kReadyUninstallSwitch;
    if (silent) line += std::wstring(L"  ") + kRelaunchTicketSwitch + L"=" + bits;
    return line;
}

bool SameBits(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size() || a.empty()) return false;
    wchar_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<wchar_t>(a[i] ^ b[i]);
    return difference == 0;
}

// Opens the parent for the hand-over: it must still run and be older than this process, so a
// reused process id does not pass for it.
base::UniqueHandle OpenLiveParent(DWORD parentId) {
    base::UniqueHandle parent(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parentId));
    if (!parent || ::WaitForSingleObject(parent.Get(), 0) != WAIT_TIMEOUT) return base::UniqueHandle();
    ULONGLONG parentCreated = base::ProcessCreationTime(parent.Get());
    ULONGLONG ownCreated = base::ProcessCreationTime(::GetCurrentProcess());
    if (parentCreated == 0 || ownCreated == 0 || parentCreated > ownCreated) return base::UniqueHandle();
    return parent;
}

// Claims the ticket in the running copy's own folder: answers whether it was its parent's and, when
// bits is not null, whether it carries those bits. The ticket is gone afterwards either way.
bool ClaimTicket(const std::wstring* bits) {
    std::wstring folder = base::ModuleDirectory();
    if (folder.empty()) return false;
    if (!gOwnFolder) gOwnFolder = HoldFolder(folder);
    if (!gOwnFolder || !IsRemovableSelfFolder(folder)) return false;
    std::wstring path = base::JoinPath(folder, kRelaunchTicketFile);
    base::UniqueFile ticket(::CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!ticket) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(ticket.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    char text[128] = {};
    DWORD read = 0;
    if (!::ReadFile(ticket.Get(), text, sizeof(text) - 1, &read, nullptr)) return false;
    text[read] = '\0';
    unsigned long processId = 0;
    char hex[64] = {};
    if (sscanf(text, "%lu %63s", &processId, hex) != 2) return false;
    DWORD parentId = GetParentProcessId();
    if (parentId == kNoParentProcess || parentId != processId) return false;
    std::wstring written(hex, hex + strlen(hex));
    if (bits && !SameBits(written, *bits)) return false;
    base::UniqueHandle parent = OpenLiveParent(parentId);
    if (!parent) return false;
    gClaimedTicket = std::move(ticket);
    gTicketParent = std::move(parent);
    return true;
}

}  // namespace

void SetTempCopyGuidSource(GUID (*source)()) { gGuidSource = source; }

std::wstring NewTicketBits() {
    unsigned char bytes[kTicketBytes] = {};
    if (!RtlGenRandom(bytes, sizeof(bytes))) return std::wstring();
    std::wstring text;
    static const wchar_t kDigits[] = L"0123456789abcdef";
    for (unsigned char value : bytes) {
        text += kDigits[value >> 4];
        text += kDigits[value & 15];
    }
    return text;
}

BOOL WriteRelaunchTicket(const std::wstring& folder, DWORD processId, const std::wstring& bits, bool elevated) {
    base::UniqueLocalMem descriptor;
    if (elevated) {
        PSECURITY_DESCRIPTOR raw = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kTicketDacl, SDDL_REVISION_1, &raw, nullptr))
            return FALSE;
        descriptor.Reset(raw);
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
    base::UniqueFile file(::CreateFileW(base::JoinPath(folder, kRelaunchTicketFile).c_str(), GENERIC_WRITE, 0,
                                        elevated ? &attributes : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    std::string text = std::to_string(processId) + " ";
    for (wchar_t c : bits) text += static_cast<char>(c);
    DWORD written = 0;
    return ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

namespace {

// The copy's folder, held from its making until the copy holds it too (or, when no copy was
// started, removed again: a refused relocation leaves nothing in the user's temporary directory).
// The user owns the temporary directory and may rename what is in it; a held folder cannot be
// renamed, so the copy that starts is the one written here.
class HeldCopyFolder {
public:
    HeldCopyFolder(std::wstring folder, base::UniqueFile held) : folder_(std::move(folder)), held_(std::move(held)) {}
    HeldCopyFolder(const HeldCopyFolder&) = delete;
    HeldCopyFolder& operator=(const HeldCopyFolder&) = delete;
    ~HeldCopyFolder() {
        if (!keep_ && !RemoveHeldFolder(folder_, held_)) WriteLog(L"%s could not be removed", folder_.c_str());
    }
    void Keep() { keep_ = true; }

private:
    std::wstring folder_;
    base::UniqueFile held_;
    bool keep_ = false;
};

}  // namespace

BOOL PrepareTempCopy(const wchar_t* commandLine) {
    std::wstring installDir;
    if (!FindInstallDir(installDir)) {
        WriteLog(L"no installation directory registered and no %s beside the uninstaller, exit", kMainProgramFile);
        return 0;
    }
    if (!base::IsExistingFile(base::JoinPath(installDir, kMainProgramFile))) {
        WriteLog(L"%s is not in the installation directory %s, exit", kMainProgramFile, installDir.c_str());
        return 0;
    }

    std::wstring folder;
    if (!(gGuidSource ? MakeTempName(folder, gGuidSource) : MakeTempName(folder))) {
        WriteLog(L"no free name for the temporary copy's folder, exit");
        return 0;
    }
    ::DeleteFileW(folder.c_str());
    bool elevated = IsProcessElevated();
    // A folder made by somebody else in between is refused: its DACL is not ours.
    base::UniqueFile held = CreateHeldPrivateFolder(folder, elevated);
    if (!held) {
        WriteLog(L"the temporary copy's folder %s cannot be made, error = %d, exit", folder.c_str(),
                 static_cast<int>(::GetLastError()));
        return 0;
    }
    HeldCopyFolder undo(folder, std::move(held));
    // The copy is run from where the folder really is, however the temporary directory reaches it.
    if (!TrustMadeFolder(folder)) {
        WriteLog(L"the temporary copy's folder %s is not where it was made, exit", folder.c_str());
        return 0;
    }

    std::wstring source = base::JoinPath(installDir, kUninstallerFile);
    if (!base::IsExistingFile(source)) source = base::JoinPath(installDir, kOldUninstallerFile);
    std::wstring copy = base::JoinPath(folder, kUninstallerFile);
    std::wstring product = base::JoinPath(installDir, kProductMarkerFile);
    auto copyRequired = [](const std::wstring& from, const std::wstring& to) {
        if (CopyInto(from, to)) return true;
        WriteLog(L"%s cannot be copied, error = %d, exit", from.c_str(), static_cast<int>(::GetLastError()));
        return false;
    };
    if (!copyRequired(source, copy)) return 0;
    if (base::IsExistingFile(product) && !copyRequired(product, base::JoinPath(folder, kProductMarkerFile))) return 0;
    std::wstring installedUtils = base::JoinPath(installDir, kUtilsFolder);
    CopyInto(base::JoinPath(installedUtils, kNetworkLibraryFile), base::JoinPath(folder, kNetworkLibraryFile));
    std::wstring archiveEngine = base::JoinPath(installedUtils, kArchiveEngineFile);
    if (!CopyInto(archiveEngine, base::JoinPath(folder, kArchiveEngineFile))) {
        WriteLog(L"%s cannot be copied, error = %d: the uninstall cannot run without it, exit", archiveEngine.c_str(),
                 static_cast<int>(::GetLastError()));
        return 0;
    }

    std::wstring parentPath = GetParentProcessPath();
    WriteLog(L"parent process path= %s", parentPath.c_str());
    DWORD sentAt = ::GetTickCount();
    ReportLaunchedFrom(parentPath);

    std::wstring utils = base::JoinPath(folder, kUtilsFolder);
    if (::CreateDirectoryW(utils.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        CopyInto(base::JoinPath(installedUtils, kFileSystemEngineFile), base::JoinPath(utils, kFileSystemEngineFile));

    BOOL started = FALSE;
    std::wstring bits = NewTicketBits();
    std::wstring ticket = base::JoinPath(folder, kRelaunchTicketFile);
    if (bits.empty() || !WriteRelaunchTicket(folder, ::GetCurrentProcessId(), bits, elevated)) {
        WriteLog(L"the relaunch ticket cannot be written, error = %d, exit", static_cast<int>(::GetLastError()));
    } else {
        std::wstring line = CopyCommandLine(commandLine, CCommandParser::Instance()->IsSilent() != FALSE, bits);
        started = RunProgram(copy.c_str(), line.c_str(), SW_SHOWNORMAL, true, false, nullptr, 0);
        if (started) {
            undo.Keep();
            WaitForHandOver(ticket);
        } else {
            WriteLog(L"the temporary copy %s was not started, exit", copy.c_str());
        }
    }
    AwaitLaunchedFrom(sentAt);
    return started;
}

DWORD GetParentProcessId() {
    auto query = base::NtdllEntry<NtQueryInformationProcessFn>("NtQueryInformationProcess");
    if (!query) return kNoParentProcess;
    base::UniqueHandle self(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ::GetCurrentProcessId()));
    if (!self) return kNoParentProcess;
    BasicProcessInformation info = {};
    ULONG length = 0;
    if (query(self.Get(), 0, &info, sizeof(info), &length) < 0) return kNoParentProcess;
    return static_cast<DWORD>(info.inheritedFromUniqueProcessId);
}

std::wstring GetParentProcessPath() {
    DWORD parentId = GetParentProcessId();
    std::wstring result;
    if (parentId == kNoParentProcess || !base::ReadProcessImagePath(parentId, result)) return std::wstring();
    if (result.size() > kMaxParentPath) result.resize(kMaxParentPath);
    return result;
}

BOOL VerifyRelaunchCaller() {
    CCommandParser* parser = CCommandParser::Instance();
    if (!parser->HasSwitch(kReadyUninstallSwitch)) return TRUE;
    if (!parser->IsSilent()) {
        ClaimTicket(nullptr);  // only for the hand-over: a shown copy needs no ticket
        return TRUE;
    }
    std::wstring bits;
    if (!parser->GetValue(kRelaunchTicketSwitch, bits)) {
        ClaimTicket(nullptr);  // burnt all the same: a ticket serves one run
        gClaimedTicket.Reset();
        gTicketParent.Reset();
        return FALSE;
    }
    return ClaimTicket(&bits) ? TRUE : FALSE;
}

bool IsHandedOverCopy() {
    return gClaimedTicket && gTicketParent && ::WaitForSingleObject(gTicketParent.Get(), 0) == WAIT_TIMEOUT;
}

void CompleteHandOver() { gClaimedTicket.Reset(); }

base::UniqueHandle TakeHandedOverParent() { return std::move(gTicketParent); }

base::UniqueFile TakeOwnFolderHold() { return std::move(gOwnFolder); }
