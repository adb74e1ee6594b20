#include "app/TempCopyFolder.h"

#include <windows.h>

#include "base/Module.h"
#include "base/SmartLogger.h"
#include "base/TempFolders.h"
#include "engine/FileRemoval.h"

void RemoveOwnTempCopyFolder() {
    std::wstring here = base::ModuleDirectory();
    if (!IsRemovableSelfFolder(here)) {
        WriteLog(L"%s is not a temporary copy folder: kept", here.c_str());
        return;
    }
    DeleteDirectoryTree(here.c_str());
}
