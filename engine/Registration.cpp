#include "engine/Registration.h"

#include "base/SmartLogger.h"
#include "base/Owners.h"
#include "config/RunConfig.h"
#include "config/SetupConfig.h"
#include "engine/Shortcuts.h"

namespace {

constexpr int kSubKeyChars = 1024;
constexpr DWORD kMaxVersionInfo = 0x3FFF;

// The 32-bit view for HKLM, as the 32-bit program sees it; HKCU and HKCR are not redirected here.
REGSAM ViewOf(HKEY root) { return root == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : 0; }

void DeleteKeyWithSubKeys(HKEY root, const wchar_t* subKey) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_ALL_ACCESS | ViewOf(root), &opened) != ERROR_SUCCESS) return;
    {
        base::UniqueRegKey key(opened);
        ::RegDeleteTreeW(opened, nullptr);
    }
    ::RegDeleteKeyExW(root, subKey, ViewOf(root), 0);
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& data) {
    // The data's length is its byte count without the terminating NUL.
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

}  // namespace

void RemoveProductKeys(ISetupConfig* config) {
    wchar_t subKey[kSubKeyChars] = {};
    if (!config || !config->GetRegSubKey(subKey, kSubKeyChars) || !subKey[0]) return;
    DeleteKeyWithSubKeys(config->GetRegRoot(), subKey);
    DeleteKeyWithSubKeys(HKEY_CURRENT_USER, L"Software\\VorlixWallPaper");
    DeleteKeyWithSubKeys(HKEY_CURRENT_USER, L"Software\\VuzeziRA");
    DeleteKeyWithSubKeys(HKEY_CLASSES_ROOT, L"VorlixWallpaper");
}

int DeleteUninstallRegistry() {
    DeleteKeyWithSubKeys(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    WriteLog(L"Delete uninstall registry");
    return 1;
}

std::wstring GetRegisteredInstallDir() {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductAppPathsKey, 0, KEY_READ | KEY_WOW64_32KEY, &opened) !=
        ERROR_SUCCESS)
        return std::wstring();
    base::UniqueRegKey key(opened);
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = (MAX_PATH - 1) * sizeof(wchar_t), type = 0;
    if (::RegQueryValueExW(opened, L"path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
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
    HKEY created = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallEntryKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                          nullptr, &created, nullptr) != ERROR_SUCCESS)
        return;
    base::UniqueRegKey key(created);
    SetString(created, L"DisplayIcon", installDir + L"\\Utils\\vorlixwallpaper.ico");
    SetString(created, L"DisplayName", kDisplayName);
    SetString(created, L"DisplayVersion", DisplayVersionOf(installDir + L"\\vuzezira.exe"));
    SetString(created, L"InstallLocation", installDir);
    SetString(created, L"Publisher", L"Kestrune");
    SetString(created, L"UninstallString", installDir + L"\\Uninstall.exe");
    SetString(created, L"URLInfoAbout", L"");
}
