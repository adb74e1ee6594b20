// The main window moved to a monitor of 144 DPI while it is open: WM_DPICHANGED, sent here as the
// system sends it (Wine changes no monitor's DPI at run time). It takes the suggested rectangle,
// draws what it draws on a 144-DPI screen (the golden images run-at-dpi checks), takes clicks where
// it draws its buttons, and tells screen readers where they are.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>

#include "base/Owners.h"
#include "ui/layer/tests/LayerTestSupport.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/tests/AccessibleTestSupport.h"
#include "ui/windows/tests/WindowTestSupport.h"

using namespace windows_test;

namespace {

class MainWindowDpiChange : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window.CreateMainWindow(), nullptr);
        ASSERT_EQ(window.GetDpi(), 96);  // the test display's
        ASSERT_TRUE(DriveToPage(window, task, Page::kStart));
        RECT before;
        ::GetWindowRect(window.GetHWND(), &before);
        suggested = {before.left - 112, before.top - 123, before.left - 112 + 675, before.top - 123 + 737};
        ::SendMessageW(window.GetHWND(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        ::SendMessageW(window.GetHWND(), WM_LAYER_REDRAW, 0, 0);
    }
    bool Started() {
        for (const std::string& call : task.Calls())
            if (call == "start") return true;
        return false;
    }

    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    FakeTask task;
    CMainWnd window{&task};
    RECT suggested = {};
};

TEST_F(MainWindowDpiChange, TakesTheSuggestedRectangleAndLooksAsOnA144DpiScreen) {
    EXPECT_EQ(window.GetDpi(), 144);
    RECT rect;
    ::GetWindowRect(window.GetHWND(), &rect);
    EXPECT_TRUE(::EqualRect(&rect, &suggested));
    const layer_test::Pixels pixels = layer_test::SurfacePixels(window);
    EXPECT_EQ(pixels.width, 675);
    EXPECT_EQ(pixels.height, 737);
    EXPECT_EQ(layer_test::CompareWithGolden(pixels, "main_start_144"), "");
}

TEST_F(MainWindowDpiChange, TakesClicksWhereItDrawsItsButtons) {
    // "立即卸载" is logical (141, 333)-(298, 378): now (212, 500)-(447, 567). Its logical centre is
    // background at this DPI.
    ClickAt(window.GetHWND(), 219, 355);
    PumpUntilQuit(300);
    EXPECT_FALSE(Started());
    ClickAt(window.GetHWND(), 440, 560);
    PumpUntilQuit(2000, [&] { return Started(); });
    EXPECT_TRUE(Started());
}

TEST_F(MainWindowDpiChange, TellsScreenReadersWhereTheControlsAreNow) {
    base::ComPtr<IAccessible> client = access_test::ClientObject(window.GetHWND());
    ASSERT_TRUE(client);
    const std::vector<access_test::Child> children = access_test::ReadChildren(client.Get());
    const access_test::Child* button = access_test::FindChild(children, ROLE_SYSTEM_PUSHBUTTON, L"立即卸载");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->location.left, suggested.left + 212);
    EXPECT_EQ(button->location.top, suggested.top + 500);
    EXPECT_EQ(button->location.right, suggested.left + 447);
    EXPECT_EQ(button->location.bottom, suggested.top + 567);
    const access_test::Child* close = access_test::FindChild(children, ROLE_SYSTEM_PUSHBUTTON, L"关闭");
    ASSERT_NE(close, nullptr);  // logical (378, 36)-(399, 54)
    EXPECT_EQ(close->location.left, suggested.left + 567);
    EXPECT_EQ(close->location.bottom, suggested.top + 81);
}

// The text of an element of the manifest (the first with that opening tag), empty when it has none.
std::string ElementText(const std::string& manifest, const std::string& openingTag, const std::string& name) {
    const size_t start = manifest.find(openingTag);
    if (start == std::string::npos) return std::string();
    const size_t text = start + openingTag.size();
    const size_t end = manifest.find("</" + name + ">", text);
    return end == std::string::npos ? std::string() : manifest.substr(text, end - text);
}

// Wine treats every program as per-monitor aware, so what Windows reads is checked where it reads it.
TEST(ProgramManifest, DeclaresPerMonitorV2WithThePerMonitorFormsBeforeIt) {
    base::UniqueModule exe(
        ::LoadLibraryExW(UNINST_EXE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(exe) << ::GetLastError();
    HRSRC found = ::FindResourceW(exe.Get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(exe.Get(), found)));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, ::SizeofResource(exe.Get(), found));
    // Windows 10 1703 on: the list's first form it knows.
    EXPECT_EQ(ElementText(manifest, "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">",
                          "dpiAwareness"),
              "PerMonitorV2, PerMonitor");
    // Windows 8.1 to 10 1607 read only this one: per monitor; Windows 7 and Vista: system aware.
    EXPECT_EQ(
        ElementText(manifest, "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">", "dpiAware"),
        "true/pm");
}

}  // namespace
