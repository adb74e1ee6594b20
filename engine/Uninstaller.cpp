#include "engine/Uninstaller.h"

#include <algorithm>

#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "base/Text.h"
#include "base/WaitLimit.h"
#include "config/RunConfig.h"
#include "config/SetupConfig.h"
#include "engine/DirectoryWalk.h"
#include "engine/PathSafety.h"
#include "engine/AutorunTask.h"
#include "engine/ProcessKill.h"
#include "engine/ProductService.h"
#include "engine/ProgramCalls.h"
#include "engine/Registration.h"
#include "engine/Shortcuts.h"
#include "base/Signature.h"
#include "engine/UIThreadWindow.h"
#include "engine/UserDataFolders.h"
#include "report/net/ChannelReport.h"

using engine::ForEachEntryExtendedLength;
using engine::IsDirectory;
using engine::JoinPath;

void CUninstaller::StartUninstall(IUninstallCallback* callback) {
    callback_ = callback;
    worker_.Trigger(0, this);
    WriteLog(L"start uninstall thread...");
}

void CUninstaller::DetachCallback() {
    _BaseModule::CAutoLocker guard(&callbackLock_);
    callback_ = nullptr;
}

void CUninstaller::SetProgress(int value) {
    // The UI hears each change once: a file phase of many files repeats most values, and each
    // report is a synchronous call to the UI thread.
    int percent = std::min(value, 99);
    if (percent == lastProgress_) return;
    lastProgress_ = percent;
    wchar_t text[32];
    _snwprintf(text, 31, L"nProgress=%d\n", value);
    text[31] = L'\0';
    ::OutputDebugStringW(text);
    mf_bind_t_1<CUninstaller, CUninstaller*, void, int> bind(&CUninstaller::ReportProgress, this, percent);
    CallOnUIThread(&bind);
}

void CUninstaller::NotifyStart() {
    mf_bind_t<CUninstaller, CUninstaller*, void> bind(&CUninstaller::ReportStart, this);
    CallOnUIThread(&bind);
}

void CUninstaller::NotifyEnd() {
    mf_bind_t<CUninstaller, CUninstaller*, void> bind(&CUninstaller::ReportEnd, this);
    CallOnUIThread(&bind);
}

// These run on the UI thread, which is also the thread that detaches the callback.
void CUninstaller::ReportStart() {
    if (callback_) callback_->OnUninstallStart();
}
void CUninstaller::ReportProgress(int percent) {
    if (callback_) callback_->OnProgress(percent);
}
void CUninstaller::ReportEnd() {
    if (callback_) callback_->OnUninstallEnd();
}

void CUninstaller::RemoveUserDataFolders() {
    RemoveUserDataFolder(UserDataFolder::kCefCache);
    RemoveUserDataFolder(UserDataFolder::kRoamingData);
    WriteLog(L"remove cef cache");
    if (removeUserData_) {
        WriteLog(L"remove appdata");
        RemoveUserDataFolder(UserDataFolder::kLocalData);
    }
}

int CUninstaller::Run(LONG) {
    // Decided once (here, unless the copy held the directory from its start); every step that acts
    // on a path in the directory asks it again. Held until the file phase ends.
    std::wstring refusal;
    if (IsDangerousInstallDir(installDir_.c_str(), &refusal) ||
        (!HoldInstallDir(installDir_, &refusal) && !refusal.empty()))
        WriteLog(L"installation directory %s is %s: nothing in it is ended, run, written or removed",
                 installDir_.c_str(), refusal.c_str());
    std::wstring version;
    if (GetFileVersionText(JoinPath(installDir_, kMainProgramFile).c_str(), version)) productVersion_ = version;
    channelId_ = ReadChannelId();

    NotifyStart();
    SetProgress(1);
    RunDeskHelper(installDir_);
    KillHookDllHosts(installDir_);
    WriteLog(L"start call program");
    CallProgramsOnUninst(config_, installDir_.c_str(), installDir_.size());
    RundllUnregisterOnUninst(config_, installDir_.c_str());
    CallRunListPlugins(installDir_.c_str());
    CallFilePeHooks(installDir_.c_str());
    SetProgress(4);
    WriteLog(L"start close all processes");
    KillProcessesInInstallPath(installDir_);
    SetProgress(5);
    if (!SkipsRefusedInstallDir(installDir_, L"wallpaper helper"))
        CallDllExport(JoinPath(installDir_, kWallpaperHelperLibrary).c_str(), "Uninst", L"", true);
    WriteLog(L"remove desktop shortcuts");
    RemoveDesktopShortcuts();
    SetProgress(6);
    WriteLog(L"remove start menu shortcuts");
    RemoveStartMenuShortcuts();
    RemoveUserDataFolders();
    SetProgress(7);
    WriteLog(L"remove file by registry");
    DeleteFilesListedInRegistry(installDir_.c_str(), kFileListKey, leftovers_);
    DeleteFilesListedInRegistry(installDir_.c_str(), kFilePeKey, leftovers_);
    WriteLog(L"remove registry");
    RemoveProductKeys(config_);
    SetProgress(8);
    WriteLog(L"remove autorun");
    RemoveAutorun(installDir_);
    SetProgress(9);
    DeleteUninstallRegistry();
    RunDeskHelper(installDir_);
    if (!RemoveProductService()) WriteLog(L"delete vorlixsvc fail");
    RunFilePhase();
    SetProgress(100);
    NotifyEnd();
    DWORD reported = ReportChannel(L"set", channelId_, productVersion_);
    WriteLog(L"re unistinfo ret=%lu", reported);
    {
        _BaseModule::CAutoLocker guard(&callbackLock_);
        if (callback_) callback_->OnRealInstallEnd();
    }
    return 0;
}

void CUninstaller::AwaitPredecessor() {
    if (!predecessor_) return;
    DWORD id = ::GetProcessId(predecessor_.Get());
    DWORD limitMs = base::WaitLimit(kPredecessorEndWaitMs);
    DWORD start = ::GetTickCount();
    if (::WaitForSingleObject(predecessor_.Get(), limitMs) == WAIT_OBJECT_0)
        WriteLog(L"first process %lu ended (waited %lu ms)", id, ::GetTickCount() - start);
    else
        WriteLog(L"first process %lu still runs after %lu ms, going on", id, limitMs);
    predecessor_.Reset();
}

void CUninstaller::RunFilePhase() {
    // The first process runs from the installation directory: its executable can go only once it
    // has ended.
    AwaitPredecessor();
    // Where the directory is now: the .tmp files are looked for there only, since the directory
    // itself is removed in between and something else may be put in its place.
    std::wstring place = FinalDirectoryPath(installDir_);
    WriteLog(L"start delete all files in %s", installDir_.c_str());
    DeleteInstallDirFiles(installDir_.c_str());
    WriteLog(L"end delete all files in %s", installDir_.c_str());
    RemoveLegacyUninstaller();
    WriteLog(L"start uninstall Quendril.");
    SetProgress(97);
    std::wstring reason;
    if (IsDangerousInstallDir(installDir_.c_str(), &reason))
        WriteLog(L"installation directory %s is %s: its .tmp files are kept", installDir_.c_str(), reason.c_str());
    else if (!place.empty())  // a directory that was not there at the start is not the product's
        DeleteFilesByExtension(installDir_.c_str(), L".tmp", place);
    SetProgress(98);
    WriteLog(L"start create runonce bat");
    ScheduleLeftovers(leftovers_, installDir_.c_str());
    ReleaseInstallDir();
}

// A top-level entry of the installation directory is the product's when the root-directory list
// names it or it carries a valid signature.
bool CUninstaller::IsProductEntry(const std::wstring& path, const std::wstring& upperName) {
    IUninstallRootDirList* list = config_ ? config_->GetRootDirList() : nullptr;
    return (list && list->Contains(upperName.c_str())) || IsFileSigned(path.c_str());
}

bool CUninstaller::IsCounted(const std::wstring& directory, const std::wstring& path, const std::wstring& upperName) {
    // Below the top level everything belongs to the product.
    return directory != installDir_ || IsProductEntry(path, upperName);
}

BOOL CUninstaller::CountFilesToDelete(const wchar_t* directory, int& counter, TreeListing* listing) {
    if (!directory || !*directory) return FALSE;  // the walk reads long paths too
    std::wstring dir = directory;
    ForEachEntryExtendedLength(
        dir, L"*",
        [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
            TreeListing::Entry* entry = listing ? &listing->Add(data.cFileName, data.dwFileAttributes, false) : nullptr;
            std::wstring upper = base::UpperCase(data.cFileName);
            if (!IsCounted(dir, path, upper)) {
                WriteLog(L"File NOT exists in xml: %s", upper.c_str());
                return;
            }
            if (entry) entry->counted = true;
            if (!IsDirectory(data.dwFileAttributes)) {
                ++counter;
            } else if (!IsReparsePoint(data.dwFileAttributes)) {  // a link is removed, never walked
                if (entry) entry->folder.reset(new TreeListing);
                CountFilesToDelete(path.c_str(), counter, entry ? entry->folder.get() : nullptr);
            }
        },
        [&](const std::wstring& path) {  // not counted; the removal logs it
            if (listing) listing->Add(base::PathFileName(path).c_str(), 0, true);
        });
    return TRUE;
}

void CUninstaller::DeleteInstallDirFiles(const wchar_t* installDir) {
    if (!installDir || !*installDir) return;  // the walk reads long paths too
    std::wstring reason;
    if (IsDangerousInstallDir(installDir, &reason)) {
        WriteLog(L"installation directory %s is %s: its files are kept", installDir, reason.c_str());
        return;
    }
    stepsDone_ = 0;
    stepsTotal_ = 0;
    // The count reads the whole tree once; the removal goes by what it read.
    TreeListing listing;
    if (!CountFilesToDelete(installDir, stepsTotal_, &listing)) stepsTotal_ = 200;

    std::wstring dir = installDir;
    for (const TreeListing::Entry& entry : listing.entries) {
        if (entry.oddName) continue;  // no path names it; the top level has never logged these
        std::wstring path = JoinPath(dir, entry.name.c_str());
        if (!entry.counted) {  // neither listed nor signed: the count decided it, and the removal says so too
            WriteLog(L"File NOT exists in xml: %s", base::UpperCase(entry.name).c_str());
            continue;
        }
        if (IsDirectory(entry.attributes)) {
            auto step = [this] { StepFileProgress(); };
            if (entry.folder)
                DeleteListedTreeCollecting(path.c_str(), *entry.folder, leftovers_, step);
            else
                DeleteTreeCollecting(path.c_str(), leftovers_, step);  // a link: removed as itself
        } else if (DeletePathNow(path.c_str(), leftovers_)) {
            WriteLog(L"Delete File: %s", path.c_str());
            StepFileProgress();
        }
    }
    if (SkipsRefusedInstallDir(installDir, L"removing the directory")) return;
    bool removed = RemoveInstallDirItself(installDir);
    WriteLog(L"remove directory %s %s", installDir, removed ? L"suceess" : L"failed.");
}

void CUninstaller::StepFileProgress() {
    if (stepsTotal_ <= 0) return;  // nothing was counted: no share of the bar to give
    stepsDone_ = std::min(stepsDone_ + 1, stepsTotal_);
    SetProgress(static_cast<int>(static_cast<float>(stepsDone_) / static_cast<float>(stepsTotal_) * 88.0f + 10.0f));
}
