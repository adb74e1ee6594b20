// The wallpaper lookup in this prefix's user profile (the system's setting, the registry value and
// the theme cache, each saved and put back around the test), and the restore's calls as a recording
// Active Desktop sees them (Wine's answers E_NOTIMPL to each, so the profile cannot show a restore).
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
#include "engine/ProcessKill.h"
#include "engine/Wallpaper.h"
#include "engine/fixture/FixtureProcesses.h"

using namespace testing_support;

namespace {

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

// An Active Desktop that records what it is asked (the one Wine has answers E_NOTIMPL to all). It
// answers the wallpaper style it is given, or fails the options read; it counts the references
// handed out, and is never freed through them (it lives on the test's stack).
class RecordingActiveDesktop : public IActiveDesktop {
public:
    STDMETHOD(QueryInterface)(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--references); }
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
        if (!optionsReadable) return E_FAIL;
        options->dwStyle = style;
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
    DWORD style = WPSTYLE_STRETCH;
    bool optionsReadable = true;
    std::vector<std::wstring> calls;
    int references = 0;
};

// The program's Active Desktop is the recording one for the scope of the owner.
RecordingActiveDesktop* gRecorder = nullptr;

HRESULT HandOutRecorder(IActiveDesktop** desktop) {
    gRecorder->AddRef();
    *desktop = gRecorder;
    return S_OK;
}

class ActiveDesktopSeam {
public:
    explicit ActiveDesktopSeam(RecordingActiveDesktop& desktop) : saved_(gCreateActiveDesktop) {
        gRecorder = &desktop;
        gCreateActiveDesktop = &HandOutRecorder;
    }
    ~ActiveDesktopSeam() {
        gCreateActiveDesktop = saved_;
        gRecorder = nullptr;
    }
    ActiveDesktopSeam(const ActiveDesktopSeam&) = delete;
    ActiveDesktopSeam& operator=(const ActiveDesktopSeam&) = delete;

private:
    ActiveDesktopFactory saved_;
};

// What the restore asks of the Active Desktop it creates: the options read and, when they could be
// read, written back; set (when there is a file to set) and the forced apply of the test prefix's
// Windows 10.
std::vector<std::wstring> RestoreCalls(const std::wstring& wallpaper, bool lastAppliedAsked,
                                       DWORD style = WPSTYLE_STRETCH, bool optionsReadable = true) {
    std::vector<std::wstring> calls = {L"GetWallpaperOptions 8"};
    if (optionsReadable) calls.push_back(L"SetWallpaperOptions 8 " + std::to_wstring(style));
    if (lastAppliedAsked) calls.push_back(L"GetWallpaper 2");
    if (!wallpaper.empty()) calls.push_back(L"SetWallpaper " + wallpaper);
    calls.push_back(L"ApplyChanges 15");
    return calls;
}

// RestoreDesktopWallpaper on a recording Active Desktop: what it was asked; the restore keeps no
// reference to it.
std::vector<std::wstring> RecordRestore(RecordingActiveDesktop& desktop) {
    {
        ActiveDesktopSeam seam(desktop);
        RestoreDesktopWallpaper();
    }
    EXPECT_EQ(desktop.references, 0) << "the restore released the object";
    return desktop.calls;
}

class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = SystemWallpaper();
        cacheExisted = FileExists(fixture::ThemeCacheFolder());
    }
    void TearDown() override {
        fixture::SetWallpaper(saved);
        ::DeleteFileW(cached.c_str());
        if (!cacheExisted) {
            std::wstring cache = fixture::ThemeCacheFolder();
            ::RemoveDirectoryW(cache.c_str());
            ::RemoveDirectoryW(cache.substr(0, cache.find_last_of(L'\\')).c_str());  // Themes, when we made it
        }
    }

    base::ScopedCoInitialize com;
    TempFolder folder{L"wallpaper"};
    std::wstring saved;
    bool cacheExisted = false;
    std::wstring cached = fixture::ThemeCacheFolder() + L"\\CachedImage_800_600_POS4.bmp";
};

TEST(WallpaperApplyFlagsTest, ForcedFromWindowsVistaOn) {
    struct Case {
        DWORD major, flags;
    } cases[] = {{5, 7}, {6, 15}, {10, 15}};
    for (const Case& c : cases) EXPECT_EQ(WallpaperApplyFlags(c.major), c.flags) << c.major;
}

// The restore the uninstall runs, on the Active Desktop it creates itself: the options it reads go
// back as they were, whatever the style; options it cannot read are not written; then the same
// wallpaper is set again and the apply forced.
TEST_F(WallpaperTest, ExistingWallpaperIsSetAgainWithItsOptions) {
    std::wstring picture = folder.Path() + L"desk.bmp";
    ASSERT_TRUE(fixture::WriteBitmap(picture));
    ASSERT_TRUE(fixture::SetWallpaper(picture));
    EXPECT_EQ(GetCurrentWallpaperPath(), picture);

    struct Case {
        DWORD style;
        bool optionsReadable;
    } cases[] = {{WPSTYLE_CENTER, true},     {WPSTYLE_TILE, true},      {WPSTYLE_STRETCH, true},
                 {WPSTYLE_KEEPASPECT, true}, {WPSTYLE_CROPTOFIT, true}, {WPSTYLE_TILE, false}};
    for (const Case& c : cases) {
        RecordingActiveDesktop desktop;
        desktop.style = c.style;
        desktop.optionsReadable = c.optionsReadable;
        EXPECT_EQ(RecordRestore(desktop), RestoreCalls(picture, false, c.style, c.optionsReadable))
            << "style " << c.style << (c.optionsReadable ? "" : ", options unreadable");
    }
}

// The uninstall's process step ends by handing the wallpaper back, also when nothing ran from the
// installation directory.
TEST_F(WallpaperTest, TheProcessStepRestoresTheWallpaper) {
    std::wstring picture = folder.Path() + L"desk.bmp", install = folder.Path() + L"Vorlix";
    ASSERT_TRUE(fixture::WriteBitmap(picture));
    ASSERT_TRUE(fixture::SetWallpaper(picture));
    ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
    RecordingActiveDesktop desktop;
    {
        ActiveDesktopSeam seam(desktop);
        KillProcessesInInstallPath(install);
    }
    EXPECT_EQ(desktop.calls, RestoreCalls(picture, false));
    EXPECT_EQ(desktop.references, 0);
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

    // An empty cache: no wallpaper to give back; restoring sets nothing.
    ::SHCreateDirectoryExW(nullptr, fixture::ThemeCacheFolder().c_str(), nullptr);
    EXPECT_EQ(GetCurrentWallpaperPath(), L"");
    RecordingActiveDesktop empty;
    EXPECT_EQ(RecordRestore(empty), RestoreCalls(L"", true));

    // The cache's copy is the wallpaper set again.
    ASSERT_TRUE(fixture::WriteBitmap(cached));
    EXPECT_EQ(GetCurrentWallpaperPath(), cached);
    RecordingActiveDesktop filled;
    EXPECT_EQ(RecordRestore(filled), RestoreCalls(cached, true));
}

}  // namespace
