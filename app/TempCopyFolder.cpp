#include "app/TempCopyFolder.h"

#include <windows.h>
#include <cwctype>

#include "base/Module.h"
#include "base/SmartLogger.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.tmp"
bool IsGuidTmpName(const std::wstring& name) {
    static const wchar_t kShape[] = L"{________-____-____-____-____________}.tmp";
    if (name.size() != wcslen(kShape)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (kShape[i] == L'_') {
            if (!iswxdigit(name[i])) return false;
        } else if (towlower(name[i]) != kShape[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsTempCopyFolder(const std::wstring& folder) {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return false;
    std::wstring normal = NormalizePath(folder);
    size_t slash = normal.find_last_of(L'\\');
    if (slash == std::wstring::npos || !IsGuidTmpName(normal.substr(slash + 1))) return false;
    DWORD attributes = ::GetFileAttributesW(normal.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsReparsePoint(attributes))
        return false;
    return _wcsicmp(NormalizePath(normal.substr(0, slash)).c_str(), NormalizePath(temp).c_str()) == 0;
}

void RemoveOwnTempCopyFolder() {
    std::wstring here = base::ModuleDirectory();
    if (!IsTempCopyFolder(here)) {
        WriteLog(L"%s is not a temporary copy folder: kept", here.c_str());
        return;
    }
    DeleteDirectoryTree(here.c_str());
}
