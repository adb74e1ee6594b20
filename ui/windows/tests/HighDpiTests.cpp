// Both windows on a screen of 144 DPI (150 %): what they look like against golden images of their
// own, their size, their place and where they take clicks. run-at-dpi runs this program in a Wine
// prefix whose screen is set to 144 DPI before any of its processes starts; the program carries the
// executable's manifest, so it is as DPI-aware as Uninstall.exe.
#include <gtest/gtest.h>

#include <string>

#include "base/GdiOwners.h"
#include "ui/layer/tests/LayerTestSupport.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/tests/MessageBoxTestSupport.h"
#include "ui/windows/tests/WindowTestSupport.h"

using namespace windows_test;

namespace {

constexpr int kDpi = 144;

int ScreenDpi() {
    base::ScopedGetDC screen(nullptr);
    return ::GetDeviceCaps(screen.Get(), LOGPIXELSX);
}

// Everything below assumes the screen this program was started for.
class HighDpiScreen : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ScreenDpi(), kDpi) << "run this program through run-at-dpi 144"; }
};

TEST_F(HighDpiScreen, TheMainWindowOpensAtHalfAsLargeAgainCentredInTheWorkArea) {
    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    FakeTask task;
    CMainWnd window(&task);
    ASSERT_NE(window.CreateMainWindow(), nullptr);
    EXPECT_EQ(window.GetDpi(), kDpi);
    RECT rect;
    ::GetWindowRect(window.GetHWND(), &rect);
    EXPECT_EQ(rect.right - rect.left, 675);  // 450 x 491 logical
    EXPECT_EQ(rect.bottom - rect.top, 737);
    EXPECT_EQ(CentringFault(window.GetHWND()), "");
}

TEST_F(HighDpiScreen, ThePagesMatchTheirGoldenImages) {
    const struct {
        Page page;
        const char* golden;
    } cases[] = {
        {Page::kStart, "main_start_144"}, {Page::kProgress, "main_progress_144"}, {Page::kFinish, "main_finish_144"}};
    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    for (const auto& c : cases) {
        FakeTask task;
        CMainWnd window(&task);
        ASSERT_NE(window.CreateMainWindow(), nullptr);
        ASSERT_TRUE(DriveToPage(window, task, c.page)) << c.golden;
        EXPECT_EQ(layer_test::CompareWithGolden(layer_test::SurfacePixels(window), c.golden), "");
    }
}

TEST_F(HighDpiScreen, TheUninstallButtonTakesClicksWhereItIsDrawn) {
    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    FakeTask task;
    CMainWnd window(&task);
    ASSERT_NE(window.CreateMainWindow(), nullptr);
    auto started = [&] {
        for (const std::string& call : task.Calls())
            if (call == "start") return true;
        return false;
    };
    // The button is logical (141, 333)-(298, 378): at 144 DPI (212, 500)-(447, 567). Its logical
    // centre is background at this DPI.
    ClickAt(window.GetHWND(), 219, 355);
    PumpUntilQuit(300);
    EXPECT_FALSE(started());
    ClickAt(window.GetHWND(), 440, 560);
    PumpUntilQuit(2000, started);
    EXPECT_TRUE(started());
}

TEST_F(HighDpiScreen, TheMessageBoxIsItsPictureAtThisDpi) {
    const struct {
        UINT type;
        const char* golden;
    } cases[] = {{MB_OK, "message_box_ok_144"}, {MB_YESNO, "message_box_yesno_144"}};
    for (const auto& c : cases) {
        layer_test::Pixels picture;
        RECT window = {};
        bool cornerCut = false, edgeKept = false;
        msgbox_test::RunBox(L"卸载程序已被破坏，请重新下载安装后再进行卸载", c.type, {[&](HWND box) {
                                picture = msgbox_test::CaptureBox(box);
                                ::GetWindowRect(box, &window);
                                base::UniqueRegion region(::CreateRectRgn(0, 0, 0, 0));
                                ::GetWindowRgn(box, region.Get());
                                // The corners round at 18 pixels here: (2, 2), inside a corner of 12,
                                // is cut, as (0, 0) is.
                                cornerCut = !::PtInRegion(region.Get(), 2, 2) && !::PtInRegion(region.Get(), 0, 0);
                                edgeKept = ::PtInRegion(region.Get(), 286, 0) && ::PtInRegion(region.Get(), 571, 137);
                                ::PostMessageW(box, WM_CLOSE, 0, 0);
                            }});
        EXPECT_EQ(window.right - window.left, 572) << c.golden;  // 381 x 183 logical
        EXPECT_EQ(window.bottom - window.top, 275) << c.golden;
        EXPECT_TRUE(cornerCut) << c.golden;
        EXPECT_TRUE(edgeKept) << c.golden;
        EXPECT_EQ(layer_test::CompareWithGolden(picture, c.golden), "");
    }
}

TEST_F(HighDpiScreen, TheMessageBoxButtonsTakeClicksWhereTheyAreDrawn) {
    // The right button ("是") is logical (225, 126)-(343, 159): at 144 DPI (338, 189)-(515, 239). The
    // left one's logical centre, (97, 142), is background at this DPI: not "否".
    auto click = [](int x, int y) {
        return [x, y](HWND box) {
            ::PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            ::PostMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        };
    };
    bool timedOut = true;
    EXPECT_EQ(msgbox_test::RunBox(L"x", MB_YESNO, {click(97, 142), click(510, 235)}, &timedOut), IDYES);
    EXPECT_FALSE(timedOut);
}

}  // namespace
