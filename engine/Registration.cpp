#include "engine/Registration.h"

#include <vector>

#include "base/SmartLogger.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "config/RunConfig.h"
#include "config/SetupConfig.h"
#include "engine/Shortcuts.h"

namespace {

constexpr int kSubKeyChars = 1024;
constexpr DWORD kMaxVersionInfo = 0x3FFF;

// The 32-bit view for HKLM, as the 32-bit program sees it; HKCU and HKCR are not redirected here.
REGSAM ViewOf(HKEY root) { return root == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : 0; }

constexpr DWORD kMaxKeyNameChars = 256;  // a key name is at most 255 characters

// Deletes a key and, deepest first, its sub-keys, each opened as what it is: a registry link is
// deleted as the link and never descended through, so the key it names stays as it is. name is
// for the log.
void DeleteKeyAsItIs(HKEY parent, const wchar_t* subKey, REGSAM view, const std::wstring& name) {
    base::CRegistryKey key;
    if (key.Open(parent, subKey, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE | view, REG_OPTION_OPEN_LINK) !=
        ERROR_SUCCESS)
        return;
    if (key.IsLink()) {
        WriteLog(L"registry key %s is a link: removed as a link, its target kept", name.c_str());
    } else {
        // Names first: deleting while enumerating would shift the indexes.
        std::vector<std::wstring> children;
        wchar_t child[kMaxKeyNameChars];
        for (DWORD index = 0;; ++index) {
            DWORD length = kMaxKeyNameChars;
            LONG status = ::RegEnumKeyExW(key.Get(), index, child, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status == ERROR_SUCCESS) children.emplace_back(child, length);
            if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) break;
        }
        // The key handle already names the view's key: its sub-keys are opened without a view flag.
        for (const std::wstring& childName : children)
            DeleteKeyAsItIs(key.Get(), childName.c_str(), 0, name + L"\\" + childName);
    }
    LONG deleted = key.DeleteHeldKey();
    if (deleted != ERROR_SUCCESS)
        WriteLog(L"registry key %s could not be deleted, error = %d", name.c_str(), static_cast<int>(deleted));
}

void DeleteKeyWithSubKeys(HKEY root, const wchar_t* subKey) {
    if (!subKey || !*subKey) return;  // never the root itself
    DeleteKeyAsItIs(root, subKey, ViewOf(root), subKey);
}

}  // namespace

void RemoveProductKeys(ISetupConfig* config) {
    wchar_t subKey[kSubKeyChars] = {};
    if (!config || !config->GetRegSubKey(subKey, kSubKeyChars) || !subKey[0]) return;
    DeleteKeyWithSubKeys(config->GetRegRoot(), subKey);
    DeleteKeyWithSubKeys(HKEY_CURRENT_USER, kProductUserKey);
    DeleteKeyWithSubKeys(HKEY_CURRENT_USER, kOldProductUserKey);
    DeleteKeyWithSubKeys(HKEY_CLASSES_ROOT, kProductClassKey);
}

int DeleteUninstallRegistry() {
    DeleteKeyWithSubKeys(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    WriteLog(L"Delete uninstall registry");
    return 1;
}

std::wstring GetRegisteredInstallDir() {
    base::CRegistryKey key;
    std::wstring value;
    if (key.Open(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS ||
        key.QueryString(L"path", value, (MAX_PATH - 1) * sizeof(wchar_t)) != ERROR_SUCCESS)
        return std::wstring();
    return value;
}

std::wstring DisplayVersionOf(const std::wstring& path) {
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::wstring version;
    if (size == 0 || size > kMaxVersionInfo || !GetFileVersionText(path.c_str(), version, false)) return std::wstring();
    return version;
}

void WriteUninstallEntry(const std::wstring& installDir) {
    base::CRegistryKey key;
    LONG status = key.CreateNoLink(HKEY_LOCAL_MACHINE, kUninstallEntryKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    if (status == base::CRegistryKey::kLinkRefused)
        WriteLog(L"registry key %s is a link: not written", kUninstallEntryKey);
    if (status != ERROR_SUCCESS) return;
    key.SetString(L"DisplayIcon", base::JoinPath(base::JoinPath(installDir, kUtilsFolder), kProductIconFile));
    key.SetString(L"DisplayName", kProductDisplayName);
    key.SetString(L"DisplayVersion", DisplayVersionOf(base::JoinPath(installDir, kMainProgramFile)));
    key.SetString(L"InstallLocation", installDir);
    key.SetString(L"Publisher", kCompanyName);
    key.SetString(L"UninstallString", base::JoinPath(installDir, kUninstallerFile));
    key.SetString(L"URLInfoAbout", L"");
}
