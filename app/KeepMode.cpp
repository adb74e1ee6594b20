#include "app/KeepMode.h"

#include <windows.h>

#include <string>

#include "base/Module.h"
#include "base/SmartLogger.h"
#include "app/TempCopyFolder.h"
#include "config/RunConfig.h"
#include "engine/AutorunTask.h"
#include "engine/Registration.h"
#include "engine/Shortcuts.h"
#include "engine/UninstallTask.h"
#include "ui/windows/MessageBox.h"

namespace {
constexpr wchar_t kDamagedText[] = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
}

void RunKeepModeStage() {
    std::wstring installDir;
    if (!ReadInstallDir(installDir)) {
        ShowMessageBox(kDamagedText, MB_OK);
        return;
    }
    UninstallTask()->SetInstallDir(installDir.c_str());
    std::wstring here = base::ModuleDirectory();
    if (!here.empty()) ::SetCurrentDirectoryW((here + L"\\").c_str());

    std::wstring registered = GetRegisteredInstallDir();
    RepairShortcuts(registered);
    int autorun = EnableAutorun(registered);
    WriteLog(L"keep mode: shortcuts repaired and autorun asked for in %s, ret = %d", registered.c_str(), autorun);

    RemoveOwnTempCopyFolder();
}
