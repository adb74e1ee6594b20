#pragma once
// The one way the entry point and the windows reach the engine.
#include <windows.h>

#include <memory>
#include <string>

#include "base/Owners.h"
#include "config/SetupConfig.h"
#include "engine/UninstallCallback.h"
#include "engine/Uninstaller.h"

// The slot order is fixed; placeholders keep their slots on purpose: append new operations, never
// reorder or delete one.
class IUninstallTask {
public:
    // 0: sound; 2: the running executable is not signed; 3: the archive engine does not load.
    virtual int PreInitCheck() = 0;
    virtual BOOL InitConfig(HINSTANCE instance, int resourceId, const wchar_t* resourceType,
                            const wchar_t* projectFileName) = 0;
    virtual void StartUninstall(IUninstallCallback* callback) = 0;
    virtual void WriteTaskLog(const wchar_t* text) = 0;
    virtual int QueryCompanionValue() = 0;  // kept for the interface's layout; nothing calls it
    virtual void SetUnusedFlag(int value) = 0;
    virtual void Reserved6() = 0;
    virtual void SetRemoveUserData(int remove) = 0;
    virtual void SetInstallDir(const wchar_t* path) = 0;
    virtual void GetInstallDir(wchar_t* buffer, int size) = 0;
    virtual void DetachCallback() = 0;
    virtual int Reserved11() = 0;
    virtual void Reserved12() = 0;

protected:
    ~IUninstallTask() = default;
};

class CUninstallTask : public IUninstallTask {
public:
    explicit CUninstallTask(DWORD shutdownWaitMs = CXThread::kShutdownWaitMs)
        : config_(new CSetupConfig), uninstaller_(new CUninstaller(config_.get(), shutdownWaitMs)) {}
    // The worker is shut down (at most the shut-down wait) before the configuration's unpack
    // folder goes; a run that outlives the wait keeps the uninstaller and the configuration.
    virtual ~CUninstallTask();
    CUninstallTask(const CUninstallTask&) = delete;
    CUninstallTask& operator=(const CUninstallTask&) = delete;

    int PreInitCheck() override;
    BOOL InitConfig(HINSTANCE instance, int resourceId, const wchar_t* resourceType,
                    const wchar_t* projectFileName) override;
    void StartUninstall(IUninstallCallback* callback) override { uninstaller_->StartUninstall(callback); }
    void WriteTaskLog(const wchar_t* text) override;
    int QueryCompanionValue() override { return 0; }
    void SetUnusedFlag(int value) override { uninstaller_->SetUnusedFlag(value); }
    void Reserved6() override {}
    void SetRemoveUserData(int remove) override { uninstaller_->SetRemoveUserData(remove); }
    void SetInstallDir(const wchar_t* path) override { uninstaller_->SetInstallDir(path); }
    void GetInstallDir(wchar_t* buffer, int size) override;
    void DetachCallback() override { uninstaller_->DetachCallback(); }
    int Reserved11() override { return 1; }
    void Reserved12() override {}

    ISetupConfig* Config() { return config_.get(); }
    CUninstaller& Uninstaller() { return *uninstaller_; }

private:
    std::unique_ptr<CSetupConfig> config_;
    std::unique_ptr<CUninstaller> uninstaller_;
    std::wstring unused_;
};

// The archive engine at path (a full path), loaded only when it carries a signature: 0, or 3 when it
// is unsigned or does not load.
int LoadSignedArchiveEngine(const std::wstring& path);

// The process's task object.
IUninstallTask* UninstallTask();
// The process that the task's file phase waits for before it removes anything (empty: none).
void SetUninstallPredecessor(base::UniqueHandle process);
