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
    // A process's current directory cannot be removed.
    wchar_t system[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) ::SetCurrentDirectoryW(system);
    // What is held (the running executable among it) is moved into a holding folder and waits for
    // the restart there; the folder, in the user's reach, is never named at the restart itself.
    DeleteDirectoryTree(here.c_str());
    if (::GetFileAttributesW(here.c_str()) != INVALID_FILE_ATTRIBUTES)
        WriteLog(L"%s is kept: something in it could not be moved aside", here.c_str());
    RegisterHoldingFolders();
}
