// Screens of other densities than 96 DPI: the conversions between the tree's logical units and a
// window's pixels, the DPI a window takes, fonts by DPI, and a real window whose DPI changes
// (WM_DPICHANGED, sent here as the system would: Wine changes no monitor's DPI at run time).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ui/layer/Dpi.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerControlGroup.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

using namespace layer;
using layer_test::AddControl;
using layer_test::Pixels;
using layer_test::Pump;
using layer_test::SurfacePixels;
using layer_test::TestWindow;

namespace {

TEST(Dpi, LogicalUnitsScaleToTheNearestDevicePixel) {
    struct Case {
        int logical, dpi, device;
    };
    const Case cases[] = {
        {450, 96, 450},  {491, 96, 491},  {450, 120, 563}, {491, 120, 614}, {450, 144, 675},
        {491, 144, 737}, {381, 144, 572}, {183, 144, 275}, {12, 144, 18},   {3, 144, 5},
        {1, 144, 2},     {450, 192, 900}, {491, 192, 982}, {-10, 144, -15}, {-3, 144, -5},
    };
    for (const Case& c : cases) EXPECT_EQ(ToDevice(c.logical, c.dpi), c.device) << c.logical << " at " << c.dpi;

    // Rectangles scale edge by edge: two that touch still touch.
    const RECT left = ToDevice(RECT{0, 0, 141, 10}, 144);
    const RECT right = ToDevice(RECT{141, 0, 298, 10}, 144);
    EXPECT_EQ(left.right, right.left);
    EXPECT_EQ(right.left, 212);
    EXPECT_EQ(right.right, 447);
}

TEST(Dpi, ADevicePixelBelongsToTheLogicalPixelThatCoversIt) {
    for (int dpi : {96, 120, 144, 168, 192, 240}) {
        for (int device = -60; device <= 1200; ++device) {
            const int logical = ToLogical(device, dpi);
            ASSERT_LE(ToDevice(logical, dpi), device) << device << " at " << dpi;
            ASSERT_GT(ToDevice(logical + 1, dpi), device) << device << " at " << dpi;
        }
    }
    // The window's size at 144 DPI is its logical size again.
    EXPECT_EQ(ToLogical(675, 144), 450);
    EXPECT_EQ(ToLogical(737, 144), 491);
    const RECT client = LogicalClient(RECT{0, 0, 572, 275}, 144);
    EXPECT_EQ(client.right, 381);
    EXPECT_EQ(client.bottom, 183);
}

TEST(Dpi, AWindowTakesItsOwnDpiThenTheScreens) {
    struct Case {
        const char* name;
        UINT windowDpi;  // 0: the system has no GetDpiForWindow
        int screenDpi;
        int chosen;
    };
    const Case cases[] = {
        {"WindowDpi", 144, 96, 144},
        {"WindowDpiOverTheScreens", 120, 144, 120},
        {"NoWindowDpiOnWindows7", 0, 144, 144},
        {"NeitherKnown", 0, 0, 96},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseDpi(c.windowDpi, c.screenDpi), c.chosen) << c.name;
}

TEST(Dpi, ARedrawAreaCoversWhatScaledDrawingTouches) {
    const RECT at96 = DeviceCover(RECT{10, 20, 30, 40}, 96);
    EXPECT_EQ(at96.left, 10);
    EXPECT_EQ(at96.top, 20);
    EXPECT_EQ(at96.right, 30);
    EXPECT_EQ(at96.bottom, 40);
    const RECT at144 = DeviceCover(RECT{10, 20, 30, 40}, 144);
    EXPECT_EQ(at144.left, 14);    // 15, and a pixel of smoothing
    EXPECT_EQ(at144.top, 29);     // 30
    EXPECT_EQ(at144.right, 46);   // 45
    EXPECT_EQ(at144.bottom, 61);  // 60
}

TEST(Dpi, TheCacheKeepsOneFontPerDpiAtTheScaledPixelSize) {
    CResourceCache& cache = CResourceCache::Instance();
    Gdiplus::Font* base = cache.GetFont(kFont12);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(cache.GetFont(kFont12, 96), base);
    EXPECT_EQ(cache.FontForDpi(base, 96), base);

    Gdiplus::Font* at144 = cache.GetFont(kFont12, 144);
    ASSERT_NE(at144, nullptr);
    EXPECT_NE(at144, base);
    EXPECT_FLOAT_EQ(at144->GetSize(), 18.0f);
    EXPECT_EQ(at144->GetUnit(), Gdiplus::UnitPixel);
    EXPECT_EQ(at144->GetStyle(), base->GetStyle());
    EXPECT_EQ(cache.GetFont(kFont12, 144), at144);  // kept, not made again
    EXPECT_EQ(cache.FontForDpi(base, 144), at144);
    EXPECT_FLOAT_EQ(cache.GetFont(kFont22, 192)->GetSize(), 44.0f);

    // A font the cache never handed out has no DPI versions there; it is scaled as a copy.
    Gdiplus::Font foreign(cache.FontFamily().c_str(), 10.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    ASSERT_EQ(foreign.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(cache.FontForDpi(&foreign, 144), nullptr);
    std::unique_ptr<Gdiplus::Font> copy = ScaleFont(foreign, 144);
    EXPECT_FLOAT_EQ(copy->GetSize(), 15.0f);
    EXPECT_EQ(copy->GetStyle(), Gdiplus::FontStyleBold);
}

// The ink of white text on a dark surface: its bounding box.
RECT InkBox(const Pixels& pixels) {
    RECT box = {pixels.width, pixels.height, 0, 0};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if ((pixels.At(x, y) & 0xFF) > 0x80) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// A window with a coloured block and a button in logical units, shown at 96 DPI and then told that
// its monitor is at 144 DPI.
struct ScaledWindow {
    static constexpr COLORREF kBlock = RGB(0xE0, 0x40, 0x20);
    ScaledWindow() : window(200, 100, RGB(0, 0, 0)) {
        block = AddControl<CLayerControlGroup>(window, 10, RECT{20, 20, 80, 50});
        block->SetBackgroundColor(kBlock, 0);
        button = AddControl<CLayerButtonCtrl>(window, 11, RECT{100, 20, 180, 50});
        label = AddControl<CLayerLabelCtrl>(window, 12, RECT{20, 60, 190, 95});
        label->SetFont(CResourceCache::Instance().GetFont(kFont12));
        label->SetTextColor(RGB(255, 255, 255), 0);
        label->SetText(L"卸载 Wallpaper", 0);
        window.RedrawNow();
    }
    // What the system sends when the window's monitor changes DPI.
    void ChangeDpi(int dpi, const RECT& suggested) {
        ::SendMessageW(window.GetHWND(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        window.RedrawNow();
    }
    TestWindow window;
    CLayerControlGroup* block;
    CLayerButtonCtrl* button;
    CLayerLabelCtrl* label;
};

TEST(DpiChange, TheWindowTakesTheSuggestedRectangleAndPaintsItsTreeScaled) {
    ScaledWindow scaled;
    const HWND hwnd = scaled.window.GetHWND();
    ASSERT_EQ(scaled.window.GetDpi(), 96);  // the test display's
    const Pixels before = SurfacePixels(scaled.window);
    const RECT inkBefore = InkBox(before);

    const RECT suggested = {140, 120, 140 + 300, 120 + 150};
    scaled.ChangeDpi(144, suggested);
    EXPECT_EQ(scaled.window.GetDpi(), 144);
    RECT window;
    ::GetWindowRect(hwnd, &window);
    EXPECT_TRUE(::EqualRect(&window, &suggested));
    RECT root;
    scaled.window.GetRootView()->GetRect(&root);
    EXPECT_EQ(root.right, 200);  // the tree stays logical
    EXPECT_EQ(root.bottom, 100);

    const Pixels after = SurfacePixels(scaled.window);
    ASSERT_EQ(after.width, 300);
    ASSERT_EQ(after.height, 150);
    // The block covers logical (20, 20)-(80, 50): device (30, 30)-(120, 75), exactly.
    const DWORD block = after.At(60, 50);
    EXPECT_EQ(block, before.At(40, 30));  // the block's colour at 96 DPI
    for (POINT inside : {POINT{30, 30}, POINT{119, 74}, POINT{119, 30}, POINT{30, 74}})
        EXPECT_EQ(after.At(inside.x, inside.y), block) << inside.x << "," << inside.y;
    for (POINT outside : {POINT{29, 30}, POINT{30, 29}, POINT{120, 74}, POINT{119, 75}, POINT{79, 80}})
        EXPECT_NE(after.At(outside.x, outside.y), block) << outside.x << "," << outside.y;

    // The text is drawn with the font at 18 pixels instead of 12: its ink is half as large again.
    const RECT inkAfter = InkBox(after);
    ASSERT_LT(inkBefore.left, inkBefore.right);
    const double widthRatio = static_cast<double>(inkAfter.right - inkAfter.left) / (inkBefore.right - inkBefore.left);
    const double heightRatio = static_cast<double>(inkAfter.bottom - inkAfter.top) / (inkBefore.bottom - inkBefore.top);
    EXPECT_NEAR(widthRatio, 1.5, 0.12);
    EXPECT_NEAR(heightRatio, 1.5, 0.15);
    EXPECT_NEAR(inkAfter.left, 1.5 * inkBefore.left, 2.0);
}

TEST(DpiChange, ClicksAndTheDragHitTestFollowTheNewDpi) {
    ScaledWindow scaled;
    const HWND hwnd = scaled.window.GetHWND();
    scaled.ChangeDpi(144, RECT{100, 100, 400, 250});

    struct Case {
        const char* name;
        POINT device;
        bool clicks;
    };
    // The button is logical (100, 20)-(180, 50): device (150, 30)-(270, 75).
    const Case cases[] = {
        {"InsideTheScaledButtonOnly", {260, 70}, true},
        {"ItsScaledTopLeftPixel", {150, 30}, true},
        {"InsideTheUnscaledButtonOnly", {110, 25}, false},
        {"JustPastItsScaledRightEdge", {270, 50}, false},
    };
    for (const Case& c : cases) {
        scaled.window.commands.clear();
        ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.device.x, c.device.y));
        ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(c.device.x, c.device.y));
        Pump(30);
        EXPECT_EQ(scaled.window.commands.size(), c.clicks ? 1u : 0u) << c.name;

        // Where a click lands on a button, the window must not be dragged.
        POINT screen = c.device;
        ::ClientToScreen(hwnd, &screen);
        const LRESULT hit = ::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        EXPECT_EQ(hit, c.clicks ? HTCLIENT : HTCAPTION) << c.name;
    }
}

TEST(DpiChange, TheSameDpiAgainKeepsTheSizeAndTheSystemAsksForTheExactOne) {
    ScaledWindow scaled;
    const HWND hwnd = scaled.window.GetHWND();
    const Pixels first = SurfacePixels(scaled.window);
    SIZE asked = {0, 0};
    EXPECT_TRUE(::SendMessageW(hwnd, WM_GETDPISCALEDSIZE, 144, reinterpret_cast<LPARAM>(&asked)));
    EXPECT_EQ(asked.cx, 300);
    EXPECT_EQ(asked.cy, 150);

    scaled.ChangeDpi(144, RECT{100, 100, 400, 250});
    // Already at 144 (a window sized for its monitor before the system noticed): a suggestion that
    // would scale it once more is not taken.
    scaled.ChangeDpi(144, RECT{100, 100, 550, 325});
    RECT window;
    ::GetWindowRect(hwnd, &window);
    EXPECT_EQ(window.right - window.left, 300);
    EXPECT_EQ(window.bottom - window.top, 150);

    // And back to 96 DPI: the first picture again.
    scaled.ChangeDpi(96, RECT{100, 100, 300, 200});
    EXPECT_EQ(scaled.window.GetDpi(), 96);
    const Pixels back = SurfacePixels(scaled.window);
    ASSERT_EQ(back.width, 200);
    EXPECT_EQ(back.data, first.data);
}

TEST(DpiChange, TheFocusCueFramesTheScaledControlAtTheScaledMargin) {
    ScaledWindow scaled;
    scaled.ChangeDpi(144, RECT{100, 100, 400, 250});
    scaled.window.GetRootView()->SetFocusedControl(scaled.button);
    scaled.window.GetRootView()->ShowFocusCue(true);
    scaled.window.RedrawNow();
    const Pixels pixels = SurfacePixels(scaled.window);
    // The button is device (150, 30)-(270, 75); the cue's line, two pixels thick (one logical) and
    // dotted, is centred 5 pixels (3 logical) above it: rows 24 and 25. None on row 27, where the
    // unscaled cue would be, nor further out.
    auto whiteOnRow = [&](int y) {
        int white = 0;
        for (int x = 150; x < 270; ++x)
            if ((pixels.At(x, y) & 0xFFFFFF) > 0xC0C0C0) ++white;
        return white;
    };
    EXPECT_GT(whiteOnRow(24), 20);
    EXPECT_GT(whiteOnRow(25), 20);
    EXPECT_EQ(whiteOnRow(27), 0);
    EXPECT_EQ(whiteOnRow(22), 0);
}

}  // namespace
