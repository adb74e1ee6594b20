// The wallpaper lookup and its restore, in this prefix's user profile: the system's setting, the
// registry value and the theme cache, each saved and put back around the test.
#include <gtest/gtest.h>
#include <windows.h>
// IActiveDesktop's records need the URL length of wininet.h.
#include <wininet.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "base/SystemInfo.h"
#include "base/testsupport/TestSupport.h"
#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "engine/Wallpaper.h"
#include "engine/fixture/FixtureProcesses.h"

using namespace testing_support;

namespace {

std::wstring DesktopValue(const wchar_t* name) {
    base::CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_QUERY_VALUE) != ERROR_SUCCESS) return L"(no key)";
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (::RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return L"(none)";
    return value;
}

void SetDesktopValue(const wchar_t* name, const std::wstring& value) {
    base::CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Control Panel\\Desktop", KEY_SET_VALUE), ERROR_SUCCESS);
    key.SetValue(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring SystemWallpaper() {
    wchar_t path[MAX_PATH] = {};
    ::SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

// An Active Desktop that records what it is asked (the one Wine has answers E_NOTIMPL to all).
class RecordingActiveDesktop : public IActiveDesktop {
public:
    STDMETHOD(QueryInterface)(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(ApplyChanges)(DWORD flags) override {
        calls.push_back(L"ApplyChanges " + std::to_wstring(flags));
        return S_OK;
    }
    STDMETHOD(GetWallpaper)(PWSTR path, UINT size, DWORD flags) override {
        calls.push_back(L"GetWallpaper " + std::to_wstring(flags));
        if (lastApplied.empty()) return E_FAIL;
        wcsncpy(path, lastApplied.c_str(), size);
        return S_OK;
    }
    STDMETHOD(SetWallpaper)(PCWSTR path, DWORD) override {
        calls.push_back(std::wstring(L"SetWallpaper ") + path);
        return S_OK;
    }
    STDMETHOD(GetWallpaperOptions)(LPWALLPAPEROPT options, DWORD) override {
        calls.push_back(L"GetWallpaperOptions " + std::to_wstring(options->dwSize));
        options->dwStyle = WPSTYLE_STRETCH;
        return S_OK;
    }
    STDMETHOD(SetWallpaperOptions)(LPCWALLPAPEROPT options, DWORD) override {
        calls.push_back(L"SetWallpaperOptions " + std::to_wstring(options->dwSize) + L" " +
                        std::to_wstring(options->dwStyle));
        return S_OK;
    }
    STDMETHOD(GetPattern)(PWSTR, UINT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetPattern)(PCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDesktopItemOptions)(LPCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDesktopItemOptions)(LPCCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(AddDesktopItem)(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(AddDesktopItemWithUI)(HWND, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(ModifyDesktopItem)(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(RemoveDesktopItem)(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDesktopItemCount)(int*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDesktopItem)(int, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDesktopItemByID)(ULONG_PTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GenerateDesktopItemHtml)(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(AddUrl)(HWND, PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDesktopItemBySource)(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }

    std::wstring lastApplied;
    std::vector<std::wstring> calls;
};

class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = SystemWallpaper();
        savedStyle = DesktopValue(L"WallpaperStyle");
        cacheExisted = FileExists(fixture::ThemeCacheFolder());
    }
    void TearDown() override {
        fixture::SetWallpaper(saved);
        if (savedStyle != L"(none)") SetDesktopValue(L"WallpaperStyle", savedStyle);
        ::DeleteFileW(cached.c_str());
        if (!cacheExisted) {
            std::wstring cache = fixture::ThemeCacheFolder();
            ::RemoveDirectoryW(cache.c_str());
            ::RemoveDirectoryW(cache.substr(0, cache.find_last_of(L'\\')).c_str());  // Themes, when we made it
        }
    }

    base::ScopedCoInitialize com;
    TempFolder folder{L"wallpaper"};
    std::wstring saved, savedStyle;
    bool cacheExisted = false;
    std::wstring cached = fixture::ThemeCacheFolder() + L"\\CachedImage_800_600_POS4.bmp";
};

TEST(WallpaperApplyFlagsTest, ForcedFromWindowsVistaOn) {
    struct Case {
        DWORD major, flags;
    } cases[] = {{5, 7}, {6, 15}, {10, 15}};
    for (const Case& c : cases) EXPECT_EQ(WallpaperApplyFlags(c.major), c.flags) << c.major;
}

TEST_F(WallpaperTest, ExistingWallpaperIsSetAgainWithItsOptions) {
    std::wstring picture = folder.Path() + L"desk.bmp";
    ASSERT_TRUE(fixture::WriteBitmap(picture));
    ASSERT_TRUE(fixture::SetWallpaper(picture));
    SetDesktopValue(L"WallpaperStyle", L"2");
    EXPECT_EQ(GetCurrentWallpaperPath(), picture);

    RestoreDesktopWallpaper();

    EXPECT_EQ(SystemWallpaper(), picture);
    EXPECT_EQ(DesktopValue(L"Wallpaper"), picture);
    EXPECT_EQ(DesktopValue(L"WallpaperStyle"), L"2");
}

// The whole restore as the Active Desktop sees it: options read and written back unchanged, the
// wallpaper set again, the forced apply (the test prefix is Windows 10).
TEST_F(WallpaperTest, RestoreSetsTheSameOptionsAndWallpaperAndForcesTheApply) {
    std::wstring picture = folder.Path() + L"desk.bmp";
    ASSERT_TRUE(fixture::WriteBitmap(picture));
    ASSERT_TRUE(fixture::SetWallpaper(picture));
    RecordingActiveDesktop desktop;
    RestoreWallpaperOn(&desktop);
    EXPECT_EQ(desktop.calls, (std::vector<std::wstring>{L"GetWallpaperOptions 8", L"SetWallpaperOptions 8 2",
                                                        L"SetWallpaper " + picture, L"ApplyChanges 15"}));
}

// No file anywhere the system names, but the Active Desktop knows the last applied one.
TEST_F(WallpaperTest, MissingWallpaperFallsThroughToTheLastAppliedOne) {
    std::wstring gone = folder.Path() + L"gone.bmp", applied = folder.Path() + L"applied.bmp";
    ASSERT_TRUE(fixture::WriteBitmap(gone));
    ASSERT_TRUE(fixture::SetWallpaper(gone));
    ASSERT_TRUE(::DeleteFileW(gone.c_str()));
    ASSERT_TRUE(fixture::WriteBitmap(applied));
    RecordingActiveDesktop desktop;
    desktop.lastApplied = applied;
    EXPECT_EQ(FindWallpaperPath(&desktop), applied);
    EXPECT_EQ(desktop.calls, (std::vector<std::wstring>{L"GetWallpaper 2"}));

    // With nothing to set, the options and the apply still run.
    ASSERT_TRUE(::DeleteFileW(applied.c_str()));
    RecordingActiveDesktop nothing;
    RestoreWallpaperOn(&nothing);
    EXPECT_EQ(nothing.calls, (std::vector<std::wstring>{L"GetWallpaperOptions 8", L"SetWallpaperOptions 8 2",
                                                        L"GetWallpaper 2", L"ApplyChanges 15"}))
        << "a theme cache of this profile would be set here";
}

TEST_F(WallpaperTest, MissingWallpaperFallsThroughToTheRegistryValue) {
    std::wstring gone = folder.Path() + L"gone.bmp", kept = folder.Path() + L"kept.bmp";
    ASSERT_TRUE(fixture::WriteBitmap(gone));
    ASSERT_TRUE(fixture::SetWallpaper(gone));
    ASSERT_TRUE(::DeleteFileW(gone.c_str()));
    ASSERT_TRUE(fixture::WriteBitmap(kept));
    SetDesktopValue(L"Wallpaper", kept);  // behind the system's back
    EXPECT_EQ(GetCurrentWallpaperPath(), kept);
}

TEST_F(WallpaperTest, MissingWallpaperFallsThroughToTheThemeCache) {
    ASSERT_TRUE(IsWindows10OrLater()) << "the test prefix is Windows 10";
    if (cacheExisted) GTEST_SKIP() << "this profile has a theme cache of its own";
    std::wstring gone = folder.Path() + L"gone.bmp";
    ASSERT_TRUE(fixture::WriteBitmap(gone));
    ASSERT_TRUE(fixture::SetWallpaper(gone));
    ASSERT_TRUE(::DeleteFileW(gone.c_str()));

    // An empty cache: no wallpaper to give back; restoring sets nothing and keeps the setting.
    ::SHCreateDirectoryExW(nullptr, fixture::ThemeCacheFolder().c_str(), nullptr);
    EXPECT_EQ(GetCurrentWallpaperPath(), L"");
    RestoreDesktopWallpaper();
    EXPECT_EQ(SystemWallpaper(), gone);

    ASSERT_TRUE(fixture::WriteBitmap(cached));
    EXPECT_EQ(GetCurrentWallpaperPath(), cached);
}

}  // namespace
