#include "app/TempCopyFolder.h"

#include <windows.h>

#include "app/Relocation.h"
#include "base/Module.h"
#include "base/Owners.h"
#include "base/SmartLogger.h"
#include "base/TempFolders.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"

namespace {

// The final path of the folder itself, opened without following a link; empty for a link.
std::wstring FolderItself(const std::wstring& folder) {
    base::UniqueFile handle(
        ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO basic = {};
    if (!handle || !::GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &basic, sizeof(basic)) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::wstring();
    return FinalPathOf(handle.Get());
}

}  // namespace

void RemoveOwnTempCopyFolder() {
    std::wstring here = base::ModuleDirectory();
    if (!IsRemovableSelfFolder(here)) {
        WriteLog(L"%s is not a temporary copy folder: kept", here.c_str());
        return;
    }
    // Worked on where it really is (the module's own spelling may reach it through another drive),
    // and never through a link put in its place.
    std::wstring folder = FolderItself(here);
    if (folder.empty()) {
        WriteLog(L"%s is not a temporary copy folder: kept", here.c_str());
        return;
    }
    // A process's current directory cannot be removed.
    wchar_t system[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) ::SetCurrentDirectoryW(system);
    // What is held (the running executable among it) is moved into a holding folder and waits for
    // the restart there; the folder, in the user's reach, is never named at the restart itself.
    base::UniqueFile held = TakeOwnFolderHold();
    RemoveHeldFolder(folder, held);
    if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        WriteLog(L"%s is kept: it could not be cleared now, and a user's folder is never named at the restart",
                 folder.c_str());
    RegisterHoldingFolders();
}
