#include "app/KeepMode.h"

#include <windows.h>

#include <string>

#include "base/SmartLogger.h"
#include "engine/AutorunTask.h"
#include "engine/Registration.h"
#include "engine/Shortcuts.h"

void RunKeepMode() {
    std::wstring registered = GetRegisteredInstallDir();
    RepairShortcuts(registered);
    int autorun = EnableAutorun(registered);
    WriteLog(L"keep mode: shortcuts repaired and autorun asked for in %s, ret = %d", registered.c_str(), autorun);
}
