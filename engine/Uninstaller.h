#pragma once
// The uninstall: one fixed sequence of steps, run once on the worker thread, reporting start,
// progress and end to the UI thread.
#include <windows.h>

#include <string>

#include "base/Locker.h"
#include "base/Owners.h"
#include "engine/FileRemoval.h"
#include "engine/ThreadCallback.h"
#include "engine/UninstallCallback.h"
#include "engine/XThread.h"

class ISetupConfig;

// How long the file phase waits for the process that must end before it (the relocated run's first
// process, whose executable lies in the installation directory). That process gives its last event
// 3 s at most after the hand-over; this is well above, so only a hung one is left behind.
constexpr DWORD kPredecessorEndWaitMs = 20000;

class CUninstaller : public IThreadCallback {
public:
    explicit CUninstaller(ISetupConfig* config, DWORD shutdownWaitMs = CXThread::kShutdownWaitMs)
        : config_(config), worker_(shutdownWaitMs) {}
    // Stops the worker first: the run uses the members below. An owner that can keep this object
    // alive past a run that does not end calls ShutdownWorker itself first.
    virtual ~CUninstaller() { worker_.Shutdown(); }
    CUninstaller(const CUninstaller&) = delete;
    CUninstaller& operator=(const CUninstaller&) = delete;

    // Stores the callback and starts the sequence on the worker (refused while a run is active).
    void StartUninstall(IUninstallCallback* callback);
    int Run(LONG parameter) override;
    void DetachCallback();
    // Waits at most the shut-down wait for the worker; false while a run still goes on.
    bool ShutdownWorker() { return worker_.Shutdown(); }

    void SetInstallDir(const wchar_t* path) { installDir_ = path ? path : L""; }
    const std::wstring& GetInstallDir() const { return installDir_; }
    void SetRemoveUserData(int remove) { removeUserData_ = remove; }
    void SetUnusedFlag(int value) { unusedFlags_[0] = value; }

    // The file phase of the sequence: the installation directory's files, the legacy uninstaller,
    // the .tmp files and the leftovers. Run by the sequence; the benchmark runs it on its own.
    void RunFilePhase();
    // The process the file phase waits for (at most kPredecessorEndWaitMs) before it removes
    // anything; an empty handle waits for nothing.
    void SetPredecessor(base::UniqueHandle process) { predecessor_ = std::move(process); }
    // Reports of a run started by other means than StartUninstall (the benchmark).
    void AttachCallback(IUninstallCallback* callback) { callback_ = callback; }

    void DeleteInstallDirFiles(const wchar_t* installDir);
    // listing, when given, records what the count read, for the removal that follows.
    BOOL CountFilesToDelete(const wchar_t* directory, int& counter, TreeListing* listing = nullptr);
    void StepFileProgress();
    LeftoverList& Leftovers() { return leftovers_; }

private:
    void SetProgress(int value);
    void NotifyStart();
    void NotifyEnd();
    // Bound calls that run on the UI thread.
    void ReportStart();
    void ReportProgress(int percent);
    void ReportEnd();
    bool IsProductEntry(const std::wstring& path, const std::wstring& upperName);
    bool IsCounted(const std::wstring& directory, const std::wstring& path, const std::wstring& upperName);
    void RemoveUserDataFolders();
    void AwaitPredecessor();

    ISetupConfig* config_;
    int stepsDone_ = 0;
    std::wstring installDir_;
    LeftoverList leftovers_;
    IUninstallCallback* callback_ = nullptr;
    CXThread worker_;
    int unusedFlags_[2] = {0, 0};
    int removeUserData_ = 0;
    _BaseModule::CCriticalSection callbackLock_;
    int stepsTotal_ = 0;
    int lastProgress_ = -1;  // the value last sent to the UI thread (worker thread only)
    std::wstring productVersion_;
    std::wstring channelId_;
    base::UniqueHandle predecessor_;
};
