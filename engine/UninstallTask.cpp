#include "engine/UninstallTask.h"

#include "base/Module.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "config/ArchiveEngine.h"
#include "base/Signature.h"
#include "engine/UIThreadWindow.h"

namespace {

CUninstallTask gTask;

}  // namespace

IUninstallTask* UninstallTask() { return &gTask; }

void SetUninstallPredecessor(base::UniqueHandle process) { gTask.Uninstaller().SetPredecessor(std::move(process)); }

CUninstallTask::~CUninstallTask() {
    if (uninstaller_->ShutdownWorker()) return;
    // The run outlived the shut-down wait and still uses both: leaked on purpose, the process is
    // ending and the run finishes (or is ended) with it.
    static_cast<void>(uninstaller_.release());
    static_cast<void>(config_.release());
}

int CUninstallTask::PreInitCheck() {
    std::wstring self = base::ModulePath();
    if (!IsFileSigned(self.c_str())) return 2;
    CreateUIThreadWindow();
    return LoadSignedArchiveEngine(base::JoinPath(base::ModuleDirectory(), kArchiveEngineFile));
}

int LoadSignedArchiveEngine(const std::wstring& path) {
    // Checked like every other library of the product before it is loaded, and held from the check
    // to the load.
    base::UniqueFile held = base::HoldForLoading(path);
    if (!held || !IsFileSigned(path.c_str())) {
        WriteLog(L"%s is not signed", path.c_str());
        return 3;
    }
    return LoadArchiveEngine(path.c_str()) ? 0 : 3;
}

BOOL CUninstallTask::InitConfig(HINSTANCE instance, int resourceId, const wchar_t* resourceType,
                                const wchar_t* projectFileName) {
    return config_->Init(instance, MAKEINTRESOURCEW(resourceId), resourceType, projectFileName);
}

void CUninstallTask::WriteTaskLog(const wchar_t* text) { WriteLog(L"%s", text ? text : L""); }

void CUninstallTask::GetInstallDir(wchar_t* buffer, int size) {
    const std::wstring& dir = uninstaller_->GetInstallDir();
    if (dir.empty() || !buffer || size <= 0 || dir.size() >= static_cast<size_t>(size)) return;
    wcscpy(buffer, dir.c_str());
}
