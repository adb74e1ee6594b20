// The wallpaper lookup and its restore, in this prefix's user profile: the system's setting, the
// registry value and the theme cache, each saved and put back around the test.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "app/SystemInfo.h"
#include "app/tests/TestSupport.h"
#include "base/Owners.h"
#include "engine/Wallpaper.h"
#include "engine/fixture/FixtureProcesses.h"

using namespace testing_support;

namespace {

std::wstring DesktopValue(const wchar_t* name) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
        return L"(no key)";
    base::UniqueRegKey key(raw);
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (::RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return L"(none)";
    return value;
}

void SetDesktopValue(const wchar_t* name, const std::wstring& value) {
    HKEY raw = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                &raw, nullptr),
              ERROR_SUCCESS);
    base::UniqueRegKey key(raw);
    ::RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring SystemWallpaper() {
    wchar_t path[MAX_PATH] = {};
    ::SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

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
