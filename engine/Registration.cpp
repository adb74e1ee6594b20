#include "engine/Registration.h"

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

void DeleteKeyWithSubKeys(HKEY root, const wchar_t* subKey) {
    {
        base::CRegistryKey key;
        if (key.Open(root, subKey, KEY_ALL_ACCESS | ViewOf(root)) != ERROR_SUCCESS) return;
        ::RegDeleteTreeW(key.Get(), nullptr);
    }
    ::RegDeleteKeyExW(root, subKey, ViewOf(root), 0);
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
    if (key.Create(HKEY_LOCAL_MACHINE, kUninstallEntryKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY) != ERROR_SUCCESS) return;
    key.SetString(L"DisplayIcon", base::JoinPath(base::JoinPath(installDir, kUtilsFolder), kProductIconFile));
    key.SetString(L"DisplayName", kProductDisplayName);
    key.SetString(L"DisplayVersion", DisplayVersionOf(base::JoinPath(installDir, kMainProgramFile)));
    key.SetString(L"InstallLocation", installDir);
    key.SetString(L"Publisher", kCompanyName);
    key.SetString(L"UninstallString", base::JoinPath(installDir, kUninstallerFile));
    key.SetString(L"URLInfoAbout", L"");
}
