/*
 * Finds the user's static wallpaper file by trying the system setting, the registry value, the
 * Active Desktop's last applied wallpaper and then the theme cache, each only if the one before
 * gave no existing file. It then sets that file again through an Active Desktop object. The object
 * comes from gCreateActiveDesktop, so tests can supply their own, and a failed creation gives a
 * null object that the lookup and restore skip.
 */
#include "engine/Wallpaper.h"

// IActiveDesktop's records need the URL length of wininet.h.
#include <wininet.h>
#include <shlobj.h>

#include "base/ComPtr.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "base/SystemInfo.h"
#include "base/WindowsVersion.h"

namespace {

HRESULT CreateSystemActiveDesktop(IActiveDesktop** desktop) {
    return ::CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop,
                              reinterpret_cast<void**>(desktop));
}

base::ComPtr<IActiveDesktop> CreateActiveDesktop() {
    base::ComPtr<IActiveDesktop> desktop;
    // Reset makes a failed creation always yield a null object, whatever the factory left in the
    // out pointer.
    if (FAILED(gCreateActiveDesktop(desktop.Put()))) desktop.Reset();
    return desktop;
}

std::wstring RegistryWallpaper() {
    base::CRegistryKey key;
    std::wstring value;
    // The read is capped at MAX_PATH characters, given in bytes; a missing key or value yields an
    // empty path.
    if (key.Open(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_QUERY_VALUE) != ERROR_SUCCESS ||
        key.QueryString(L"Wallpaper", value, MAX_PATH * sizeof(wchar_t)) != ERROR_SUCCESS)
        return std::wstring();
    return value;
}

// The first file of the theme cache, where Windows 10 keeps a copy of the applied wallpaper.
std::wstring ThemeCacheWallpaper() {
    wchar_t roaming[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming))) return std::wstring();
    std::wstring folder = std::wstring(roaming) + L"\\Microsoft\\Windows\\Themes\\CachedFiles";
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return std::wstring();
    do {
        // The first entry that is not a folder is taken, in enumeration order; "." and ".." are
        // folders and are passed over.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return folder + L"\\" + data.cFileName;
    } while (::FindNextFileW(find.Get(), &data));
    return std::wstring();
}

}  // namespace

ActiveDesktopFactory gCreateActiveDesktop = &CreateSystemActiveDesktop;

std::wstring FindWallpaperPath(IActiveDesktop* desktop) {
    wchar_t system[MAX_PATH] = {};
    std::wstring path;
    if (::SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, system, 0)) path = system;
    if (!base::IsExistingFile(path)) path = RegistryWallpaper();
    if (!base::IsExistingFile(path) && desktop) {
        wchar_t applied[MAX_PATH] = {};
        if (SUCCEEDED(desktop->GetWallpaper(applied, MAX_PATH, AD_GETWP_LAST_APPLIED))) path = applied;
    }
    if (base::IsExistingFile(path)) return path;
    // The theme cache's file comes from a directory listing, so it is returned without an
    // existence check.
    return IsWindows10OrLater() ? ThemeCacheWallpaper() : std::wstring();
}

std::wstring GetCurrentWallpaperPath() { return FindWallpaperPath(CreateActiveDesktop().Get()); }

DWORD WallpaperApplyFlags(DWORD ntMajorVersion) {
    return ntMajorVersion >= 6 ? AD_APPLY_ALL | AD_APPLY_FORCE : AD_APPLY_ALL;
}

void RestoreWallpaperOn(IActiveDesktop* desktop) {
    if (!desktop) return;
    WALLPAPEROPT options = {};
    options.dwSize = sizeof(options);
    // Writing the options back as read keeps the wallpaper's style for the apply; if reading fails
    // they are left alone.
    if (SUCCEEDED(desktop->GetWallpaperOptions(&options, 0))) desktop->SetWallpaperOptions(&options, 0);
    std::wstring path = FindWallpaperPath(desktop);
    if (base::IsExistingFile(path)) desktop->SetWallpaper(path.c_str(), 0);
    // Kernel major 10 gives AD_APPLY_ALL | AD_APPLY_FORCE; major 5 gives AD_APPLY_ALL alone.
    desktop->ApplyChanges(WallpaperApplyFlags(base::KernelWindowsVersion().major));
}

void RestoreDesktopWallpaper() {
    base::ScopedCoInitialize com;
    // The temporary object is released at the end of this statement, before com uninitialises COM
    // at scope exit.
    RestoreWallpaperOn(CreateActiveDesktop().Get());
}
