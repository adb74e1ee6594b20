// Redrawing only what changed: a partial redraw must leave the surface exactly as a full redraw of
// the same state would, and the screen must show the surface after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/GdiOwners.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

using namespace layer;
using layer_test::AddControl;
using layer_test::Pixels;
using layer_test::Pump;
using layer_test::SurfacePixels;
using layer_test::TestWindow;

namespace {

// Where two surfaces differ, or "" when they are equal bit for bit.
std::string Difference(const Pixels& actual, const Pixels& expected) {
    if (actual.width != expected.width || actual.height != expected.height) return "the sizes differ";
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y) && differing++ == 0) firstX = x, firstY = y;
    if (differing == 0) return std::string();
    char text[160];
    std::snprintf(text, sizeof(text), "%d pixels differ, the first at %d,%d: %08lx instead of %08lx", differing, firstX,
                  firstY, actual.At(firstX, firstY), expected.At(firstX, firstY));
    return text;
}

// Runs the redraws queued on the window, as the message loop would, and answers how many ran.
int RunQueuedRedraws(TestWindow& window) {
    int count = 0;
    MSG msg;
    while (::PeekMessageW(&msg, window.GetHWND(), WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE)) {
        ::DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

// The window's pixels as the screen shows them (opaque pixels only mean anything there), or empty.
Pixels ScreenPixels(TestWindow& window) {
    RECT rect;
    ::GetWindowRect(window.GetHWND(), &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    base::ScopedGetDC screen(nullptr);
    return layer_test::RenderToDib(width, height, 0, [&](HDC hdc) {
        ::BitBlt(hdc, 0, 0, width, height, screen.Get(), rect.left, rect.top, SRCCOPY);
    });
}

// Compares the screen with the surface, colour only: the test windows are opaque.
std::string ScreenDifference(TestWindow& window) {
    Pixels surface = SurfacePixels(window);
    Pixels shown = ScreenPixels(window);
    for (DWORD& pixel : surface.data) pixel &= 0x00FFFFFF;
    for (DWORD& pixel : shown.data) pixel &= 0x00FFFFFF;
    return Difference(shown, surface);
}

// The screen is another X client's copy: wait a little for it to catch up before comparing.
std::string ScreenDifferenceAfterUpdate(TestWindow& window) {
    std::string difference;
    Pump(2000, [&] { return (difference = ScreenDifference(window)).empty(); });
    return difference;
}

// The progress page's moving parts over its background, in a window of the page's size.
struct ProgressPage {
    ProgressPage() {
        CResourceCache& cache = CResourceCache::Instance();
        AddControl<CLayerImageCtrl>(window, 2000, RECT{0, 0, 450, 491})->SetImage(cache.GetImage(kImageBackground), 0);
        animation = AddControl<CLayerAnimateCtrl>(window, 2001, RECT{144, 120, 298, 274});
        animation->SetStrip(cache.GetImage(kImageProgressAnimation), 40, 1);
        progress = AddControl<InstallProgressBar>(window, 2002, RECT{50, 358, 358, 364});
        progress->SetTrackImage(cache.GetImage(kImageProgressTrack), 3, 3);
        percent = AddControl<CLayerLabelCtrl>(window, 2003, RECT{370, 351, 420, 373});
        percent->SetFormat(0);
        percent->SetFont(cache.GetFont(kFont14));
        percent->SetTextColor(RGB(255, 255, 255), 0);
        close = AddControl<CLayerButtonCtrl>(window, 2004, RECT{378, 36, 399, 54});
        close->SetImage(cache.GetImage(kImageClose));
        window.SetAntialiasedTextFlag(1);
    }
    TestWindow window{450, 491};
    CLayerAnimateCtrl* animation = nullptr;
    InstallProgressBar* progress = nullptr;
    CLayerLabelCtrl* percent = nullptr;
    CLayerButtonCtrl* close = nullptr;
};

struct StateChange {
    const char* name;
    std::function<void(ProgressPage&)> before;  // the state both redraws start from
    std::function<void(ProgressPage&)> change;  // through the controls' own setters, which invalidate
};

TEST(PartialRedraw, EachStateChangeLeavesTheSurfaceAsAFullRedrawWould) {
    const StateChange changes[] = {
        {"progress value rises", [](ProgressPage& p) { p.progress->SetPos(10, 0); },
         [](ProgressPage& p) { p.progress->SetPos(57, 1); }},
        {"progress value falls, uncovering the track", [](ProgressPage& p) { p.progress->SetPos(90, 0); },
         [](ProgressPage& p) { p.progress->SetPos(3, 1); }},
        {"next animation frame", [](ProgressPage& p) { p.animation->Start(); },
         [](ProgressPage& p) { p.animation->OnTimer(2001); }},
        {"animation stops on its first frame",
         [](ProgressPage& p) {
             p.animation->Start();
             for (int i = 0; i < 7; ++i) p.animation->OnTimer(2001);
         },
         [](ProgressPage& p) { p.animation->Stop(); }},
        {"label text grows", [](ProgressPage& p) { p.percent->SetText(L"9%", 0); },
         [](ProgressPage& p) { p.percent->SetText(L"100%", 1); }},
        {"label text shrinks", [](ProgressPage& p) { p.percent->SetText(L"100%", 0); },
         [](ProgressPage& p) { p.percent->SetText(L"1%", 1); }},
        {"button hovered", [](ProgressPage&) {}, [](ProgressPage& p) { p.close->OnMouseEnter(0, 1, 1); }},
        {"value, label and frame at once", [](ProgressPage& p) { p.animation->Start(); },
         [](ProgressPage& p) {
             p.animation->OnTimer(2001);
             p.progress->SetPos(42, 1);
             p.percent->SetText(L"42%", 1);
         }},
    };
    for (const StateChange& c : changes) {
        SCOPED_TRACE(c.name);
        ProgressPage page;
        c.before(page);
        RunQueuedRedraws(page.window);
        page.window.RedrawNow();
        Pixels before = SurfacePixels(page.window);

        c.change(page);
        ASSERT_GE(RunQueuedRedraws(page.window), 1) << "the change asked for a redraw";
        Pixels partial = SurfacePixels(page.window);
        page.window.RedrawNow();
        Pixels full = SurfacePixels(page.window);

        ASSERT_FALSE(Difference(full, before).empty()) << "the change shows";
        EXPECT_EQ("", Difference(partial, full));
    }
}

TEST(PartialRedraw, TwoOverlappingAreasAreBothRedrawnAndNothingElse) {
    TestWindow window(120, 100, RGB(0x20, 0x20, 0x30));
    window.RedrawNow();
    Pump(100);
    Pixels old = SurfacePixels(window);
    // The root view paints its colour over the whole window, but only the two areas are asked for.
    window.GetRootView()->SetBackgroundColor(RGB(0xE0, 0x40, 0x10), 0);
    const RECT first = {10, 10, 60, 50}, second = {40, 30, 100, 90};
    window.Invalidate(new RECT(first), FALSE);
    window.Invalidate(new RECT(second), FALSE);
    EXPECT_EQ(2, RunQueuedRedraws(window));
    Pixels after = SurfacePixels(window);
    window.RedrawNow();
    Pixels full = SurfacePixels(window);
    int wrong = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const POINT point = {x, y};
            const bool asked = ::PtInRect(&first, point) || ::PtInRect(&second, point);
            if (after.At(x, y) != (asked ? full : old).At(x, y) && wrong++ < 5)
                ADD_FAILURE() << x << "," << y << (asked ? " was not redrawn" : " changed outside both areas");
        }
    EXPECT_EQ(0, wrong);
}

TEST(PartialRedraw, ScreenShowsTheSurfaceAfterPartialRedraws) {
    ProgressPage page;
    page.progress->SetPos(80, 0);
    page.percent->SetText(L"80%", 0);
    page.animation->Start();
    RunQueuedRedraws(page.window);
    page.window.RedrawNow();
    ASSERT_EQ("", ScreenDifferenceAfterUpdate(page.window)) << "the full redraw is on the screen";

    // A few frames of a running page, each presented through its dirty area only; the pixels
    // around them must stay on the screen as they were.
    for (int step = 1; step <= 3; ++step) {
        page.animation->OnTimer(2001);
        page.progress->SetPos(80 - 30 * step, 1);
        page.percent->SetText(std::to_wstring(80 - 30 * step) + L"%", 1);
        RunQueuedRedraws(page.window);
        EXPECT_EQ("", ScreenDifferenceAfterUpdate(page.window)) << "step " << step;
    }
}

TEST(PartialRedraw, AnAreaAfterAResizeStillComposesTheWholeNewSurface) {
    TestWindow window(80, 60, RGB(0x30, 0x60, 0x90));
    window.RedrawNow();
    ::SetWindowPos(window.GetHWND(), nullptr, 0, 0, 140, 110, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window.Invalidate(new RECT{0, 0, 10, 10}, FALSE);
    EXPECT_EQ(1, RunQueuedRedraws(window));
    Pixels pixels = SurfacePixels(window);
    ASSERT_EQ(140, pixels.width);
    // A new surface holds nothing of its own: outside the small area it must not stay empty.
    EXPECT_EQ(pixels.At(0, 0), pixels.At(139, 109));
    EXPECT_EQ(pixels.At(0, 0), pixels.At(70, 55));
    EXPECT_EQ("", ScreenDifferenceAfterUpdate(window));
}

}  // namespace
