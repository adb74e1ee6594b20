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
    // The running executable keeps its folder until the restart: the folder is registered after the
    // files in it, so it is empty by the time its turn comes.
    DWORD attributes = ::GetFileAttributesW(here.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        gScheduleDeleteAtRestart(here.c_str());
}
