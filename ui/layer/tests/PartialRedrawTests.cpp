// Redrawing only what changed: a partial redraw must leave the surface exactly as a full redraw of
// the same state would, and the screen must show the surface after it. Presenting only when the
// picture changed: at most once per timer tick while a timer drives the pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/GdiOwners.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/Image.h"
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
using layer_test::RecordingWindow;
using layer_test::RenderToDib;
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

// A timer tick through the window's own handler, as the message loop would deliver it.
void Tick(TestWindow& window, UINT id) { ::SendMessageW(window.GetHWND(), WM_TIMER, id, 0); }

constexpr UINT kNoControlsTimer = 999;  // a tick that no control answers

// Queued redraws run, and whatever still waits for a tick presented, so that a case starts from a
// screen that shows the surface.
void Settle(ProgressPage& page) {
    RunQueuedRedraws(page.window);
    page.window.RedrawNow();  // so that the tick has something to present and leaves no credit
    Tick(page.window, kNoControlsTimer);
    RunQueuedRedraws(page.window);
}

// The screen shows the surface, waiting without running messages, so that no tick or redraw can
// present in the meantime.
std::string ScreenDifferenceWithoutMessages(TestWindow& window) {
    std::string difference;
    for (int i = 0; i < 100 && !(difference = ScreenDifference(window)).empty(); ++i) ::Sleep(20);
    return difference;
}

struct PresentCase {
    const char* name;
    std::function<void(ProgressPage&)> before;
    std::function<void(ProgressPage&)> change;  // ends with the redraws it queued run
    long presents;
};

TEST(Presenting, OnlyWhenThePictureChangedAndOncePerTick) {
    auto runningAnimation = [](ProgressPage& p) { p.animation->Start(); };
    auto animationTick = [](ProgressPage& p) { Tick(p.window, 2001); };
    const PresentCase cases[] = {
        {"a tick onto the next frame", runningAnimation, animationTick, 1},
        {"a tick of a one-frame strip",
         [](ProgressPage& p) {
             p.animation->SetStrip(CResourceCache::Instance().GetImage(kImageStartIdle), 40, 1);
             p.animation->Start();
         },
         animationTick, 0},
        {"a tick that no control answers", runningAnimation, [](ProgressPage& p) { Tick(p.window, kNoControlsTimer); },
         0},
        {"frame, bar and label in one tick", runningAnimation,
         [](ProgressPage& p) {
             Tick(p.window, 2001);
             p.progress->SetPos(42, 1);
             p.percent->SetText(L"42%", 1);
         },
         1},
        {"bar and label between ticks, then the tick", runningAnimation,
         [](ProgressPage& p) {
             p.progress->SetPos(42, 1);
             p.percent->SetText(L"42%", 1);
             RunQueuedRedraws(p.window);
             Tick(p.window, 2001);
         },
         1},
        {"a value that moves the bar, nothing animating", [](ProgressPage&) {},
         [](ProgressPage& p) { p.progress->SetPos(42, 1); }, 1},
        {"a value of the same drawn width",
         [](ProgressPage& p) {
             p.progress->SetRange(1000, 0);
             p.progress->SetPos(500, 0);
         },
         [](ProgressPage& p) { p.progress->SetPos(501, 1); }, 0},
        {"a value while only a slow timer runs", [](ProgressPage& p) { p.window.SetTimer(77, 1000); },
         [](ProgressPage& p) { p.progress->SetPos(42, 1); }, 1},
    };
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressPage page;
        c.before(page);
        Settle(page);
        const long before = page.window.Presents();
        ASSERT_GT(before, 0) << "the page was presented once";
        c.change(page);
        RunQueuedRedraws(page.window);
        EXPECT_EQ(c.presents, page.window.Presents() - before);
    }
}

TEST(Presenting, AChangeBetweenTicksWaitsForTheNextTickAndThenShows) {
    ProgressPage page;
    page.progress->SetPos(80, 0);
    page.percent->SetText(L"80%", 0);
    page.animation->Start();
    Settle(page);
    ASSERT_EQ("", ScreenDifferenceWithoutMessages(page.window));

    const long before = page.window.Presents();
    page.progress->SetPos(20, 1);
    page.percent->SetText(L"20%", 1);
    EXPECT_EQ(2, RunQueuedRedraws(page.window));
    EXPECT_EQ(before, page.window.Presents()) << "composed, not presented";
    EXPECT_NE("", ScreenDifference(page.window)) << "the screen still shows 80 %";

    Tick(page.window, kNoControlsTimer);
    EXPECT_EQ(before + 1, page.window.Presents());
    EXPECT_EQ("", ScreenDifferenceWithoutMessages(page.window));
}

TEST(Presenting, StoppingTheTimerPresentsWhatWaitedForIt) {
    ProgressPage page;
    ASSERT_TRUE(page.window.SetTimer(77, 30));
    Settle(page);
    const long before = page.window.Presents();
    page.progress->SetPos(42, 1);
    RunQueuedRedraws(page.window);
    ASSERT_EQ(before, page.window.Presents()) << "waits for the 30 ms timer";
    EXPECT_TRUE(page.window.KillTimer(77));
    EXPECT_EQ(1, RunQueuedRedraws(page.window));
    EXPECT_EQ(before + 1, page.window.Presents());
    EXPECT_EQ("", ScreenDifferenceWithoutMessages(page.window));
}

TEST(Presenting, AMinimisedWindowComposesAndPresentsNothingUntilRestored) {
    ProgressPage expected;  // made first: making a window runs the thread's messages, ticks included
    ProgressPage page;
    page.progress->SetPos(80, 0);
    page.percent->SetText(L"80%", 0);
    page.animation->Start();
    Settle(page);
    ::ShowWindow(page.window.GetHWND(), SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(page.window.GetHWND()));
    RunQueuedRedraws(page.window);
    const long presents = page.window.Presents();
    const int compositions = page.window.compositions;
    for (int i = 1; i <= 3; ++i) {
        Tick(page.window, 2001);
        page.progress->SetPos(80 - 20 * i, 1);
        page.percent->SetText(std::to_wstring(80 - 20 * i) + L"%", 1);
        RunQueuedRedraws(page.window);
    }
    EXPECT_EQ(presents, page.window.Presents());
    EXPECT_EQ(compositions, page.window.compositions);

    // Restored, the window shows what changed meanwhile with the next tick, though nothing asks for
    // a redraw any more.
    ::ShowWindow(page.window.GetHWND(), SW_RESTORE);
    ASSERT_FALSE(::IsIconic(page.window.GetHWND()));
    RunQueuedRedraws(page.window);
    Tick(page.window, kNoControlsTimer);
    RunQueuedRedraws(page.window);
    EXPECT_EQ(presents + 1, page.window.Presents());
    EXPECT_EQ("", ScreenDifferenceWithoutMessages(page.window));
    expected.progress->SetPos(20, 0);
    expected.percent->SetText(L"20%", 0);
    expected.animation->Start();
    for (int i = 0; i < 3; ++i) expected.animation->OnTimer(2001);
    Settle(expected);
    ASSERT_EQ(expected.animation->GetCurrentFrame(), page.animation->GetCurrentFrame());
    EXPECT_EQ("", Difference(SurfacePixels(page.window), SurfacePixels(expected.window)));
}

struct BarChange {
    const char* name;
    bool installBar;  // the gradient bar, else the flat fill
    unsigned long long range, pos;
    unsigned long long newRange, newPos;
    bool changes;
};

TEST(Presenting, ABarAsksForARedrawExactlyWhenItsPictureChanges) {
    const BarChange changes[] = {
        {"flat: 50 to 51 of 100", false, 100, 50, 100, 51, true},
        {"flat: 500 to 501 of 1000, the same 154 pixels", false, 1000, 500, 1000, 501, false},
        {"flat: 0 to 1 of 100, both the 1 % minimum", false, 100, 0, 100, 1, false},
        {"flat: 100 to 250 of 100, both full", false, 100, 100, 100, 250, false},
        {"flat: range 100 to 200 at 50", false, 100, 50, 200, 50, true},
        {"gradient: 0 to 1 of 100, the bar appears", true, 100, 0, 100, 1, true},
        {"gradient: 57 to 58 of 100", true, 100, 57, 100, 58, true},
        {"gradient: 500 to 501 of 1000, the same 154 pixels", true, 1000, 500, 1000, 501, false},
        {"gradient: 100 to 250 of 100, both full", true, 100, 100, 100, 250, false},
        {"gradient: range 100 to 200 at 250, both full", true, 100, 250, 200, 250, false},
        {"gradient: range 1000 to 1001 at 500", true, 1000, 500, 1001, 500, true},
        {"gradient: range 100 to 0 at 50, the track alone", true, 100, 50, 0, 50, true},
    };
    CImage* track = CResourceCache::Instance().GetImage(kImageProgressTrack);
    for (const BarChange& c : changes) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        std::unique_ptr<CLayerProgress> bar(c.installBar ? new InstallProgressBar : new CLayerProgress);
        bar->Create(nullptr, &window, 2000, RECT{0, 0, 308, 6}, 0);
        bar->SetTrackImage(track, 3, 3);
        bar->SetFillColor(RGB(0xCC, 0x20, 0x20));
        bar->SetRange(c.range, 0);
        bar->SetPos(c.pos, 0);
        auto picture = [&] { return RenderToDib(308, 6, 0xFF202030, [&](HDC hdc) { bar->Paint(hdc); }); };
        const Pixels before = picture();
        window.invalidated.clear();
        bar->SetRange(c.newRange, 1);
        bar->SetPos(c.newPos, 1);
        const bool redrawn = !window.invalidated.empty();
        EXPECT_EQ(c.changes, !Difference(picture(), before).empty()) << "the case's own premise";
        EXPECT_EQ(c.changes, redrawn);
    }
}

}  // namespace
