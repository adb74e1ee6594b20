// The controls in a real layered window under the message loop: clicks, hit-testing for dragging,
// hover tracking, timers, animations and the redraw queue.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <set>

#include "ui/layer/Image.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/MessageLoop.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

#include <commctrl.h>

using namespace layer;
using layer_test::AddControl;
using layer_test::Pixels;
using layer_test::Pump;
using layer_test::RenderToDib;
using layer_test::SurfacePixels;
using layer_test::TestWindow;

// Records which heap blocks are freed while watching is on: the redraw queue's RECTs.
namespace {
// This switch turns recording on and off; FreeBlock checks it on every delete.
bool gWatchFrees = false;
// The set the test collects freed pointers into; it is null whenever no test is watching.
std::set<void*>* gFreed = nullptr;
}  // namespace

namespace {
// A pointer is recorded only while watching is on, a set is attached and the pointer is non-null;
// the block is always released with std::free, which matches the malloc in operator new.
void FreeBlock(void* p) noexcept {
    if (gWatchFrees && gFreed && p) {
        gWatchFrees = false;  // the set's own nodes are not of interest
        gFreed->insert(p);
        gWatchFrees = true;
    }
    std::free(p);
}
}  // namespace

// Replacing the global new and delete routes every heap block through malloc and FreeBlock. A
// zero-size request gets 1 byte, so each call returns a distinct pointer.
void* operator new(size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both the plain and the sized delete go through FreeBlock; the sized form ignores the size.
void operator delete(void* p) noexcept { FreeBlock(p); }
void operator delete(void* p, size_t) noexcept { FreeBlock(p); }

namespace {

// The count rises only when hover_ is still set as the leave arrives. A second leave after hover
// is already gone adds nothing.
class CountingButton : public CLayerButtonCtrl {
public:
    void OnMouseLeave() override {
        if (hover_) ++hoverLost;
        CLayerButtonCtrl::OnMouseLeave();
    }
    int hoverLost = 0;
};

// The x coordinate goes in the low word and y in the high word, as mouse messages expect.
LPARAM ClientPoint(int x, int y) { return MAKELPARAM(x, y); }

class LayeredWindow : public testing::Test {
protected:
    void SetUp() override {
        // The button covers (20, 20)–(177, 65) with id 1003, which the click test expects. The
        // label covers (20, 80)–(200, 100), and the rest of the 300×200 window is background.
        button = AddControl<CountingButton>(window, 1003, RECT{20, 20, 177, 65});
        button->SetImage(CResourceCache::Instance().GetImage(kImageButton));
        label = AddControl<CLayerLabelCtrl>(window, 2001, RECT{20, 80, 200, 100});
        window.RedrawNow();
    }
    void Send(UINT msg, WPARAM wParam, int x, int y) {
        ::SendMessageW(window.GetHWND(), msg, wParam, ClientPoint(x, y));
    }
    // WM_NCHITTEST carries screen coordinates, so client points are converted before sending.
    LRESULT HitTestAt(int x, int y) {
        POINT screen = window.ToScreen(x, y);
        return ::SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    }

    TestWindow window{300, 200};
    CountingButton* button = nullptr;
    CLayerLabelCtrl* label = nullptr;
};

TEST_F(LayeredWindow, ClickPostsCommandWithTheIdInTheLowWord) {
    Send(WM_MOUSEMOVE, 0, 50, 40);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 50, 40);
    Send(WM_LBUTTONUP, 0, 50, 40);
    // The command arrives as a posted message, so the queue is pumped until it comes or 500 ms
    // pass.
    Pump(500, [&] { return !window.commands.empty(); });
    ASSERT_EQ(1u, window.commands.size());
    EXPECT_EQ(1003u, LOWORD(window.commands[0].first));
    EXPECT_EQ(0u, HIWORD(window.commands[0].first));
    // The pointer is cast to ILayerControl* before comparing, because a base subobject's address
    // may differ from the derived pointer.
    EXPECT_EQ(reinterpret_cast<LPARAM>(static_cast<ILayerControl*>(button)), window.commands[0].second);
}

TEST_F(LayeredWindow, PressLeaveAndReleaseStillClicksAndRestoresTheNormalLook) {
    Send(WM_MOUSEMOVE, 0, 50, 40);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 50, 40);
    EXPECT_EQ(CLayerButtonCtrl::kPressed, button->GetState());
    // The pointer leaves the button's rectangle while the button is held; the release at (250,
    // 150) is outside too.
    Send(WM_MOUSEMOVE, MK_LBUTTON, 250, 150);
    Send(WM_LBUTTONUP, 0, 250, 150);
    Pump(500, [&] { return !window.commands.empty(); });
    EXPECT_EQ(1u, window.commands.size());
    EXPECT_EQ(CLayerButtonCtrl::kNormal, button->GetState());
}

TEST_F(LayeredWindow, HitTestDragsByBackgroundAndLabelsButNotButtons) {
    // The three points lie on the background, on the label and on the button from SetUp.
    EXPECT_EQ(HTCAPTION, HitTestAt(250, 150)) << "background";
    EXPECT_EQ(HTCAPTION, HitTestAt(30, 90)) << "label";
    EXPECT_EQ(HTCLIENT, HitTestAt(50, 40)) << "button";
    // A clickable label must receive clicks, so it stops acting as a drag handle.
    label->SetClickable(1);
    EXPECT_EQ(HTCLIENT, HitTestAt(30, 90)) << "clickable label";
    window.SetDragByBackground(0);
    EXPECT_EQ(HTCLIENT, HitTestAt(250, 150)) << "dragging switched off";
}

TEST_F(LayeredWindow, HoverIsLostExactlyOnceOnMouseLeave) {
    // The real pointer rests over the button, so the system's own tracking agrees with ours.
    POINT over = window.ToScreen(50, 40);
    ::SetCursorPos(over.x, over.y);
    Send(WM_MOUSEMOVE, 0, 50, 40);
    Pump(200);
    EXPECT_TRUE(button->IsHover());
    // Two leaves in a row must count as one, because the first already cleared hover.
    Send(WM_MOUSELEAVE, 0, 0, 0);
    Send(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(1, button->hoverLost);
    EXPECT_FALSE(button->IsHover());
    Send(WM_MOUSEMOVE, 0, 50, 40);  // re-arms tracking
    EXPECT_TRUE(button->IsHover());
    Send(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(2, button->hoverLost);
}

TEST_F(LayeredWindow, SecondSetTimerKeepsTheFirstIntervalAndOneKillStopsIt) {
    // Setting id 77 again while it runs keeps the 30 ms interval; only that interval can give 5
    // ticks inside 600 ms.
    EXPECT_TRUE(window.SetTimer(77, 30));
    EXPECT_TRUE(window.SetTimer(77, 60000));
    Pump(600, [&] { return window.timerTicks.size() >= 5; });
    EXPECT_GE(window.timerTicks.size(), 5u) << "a 60 s interval would not have ticked";
    EXPECT_TRUE(window.KillTimer(77));
    // This short pump lets a tick already in the queue arrive before the count is taken.
    Pump(20);
    size_t ticks = window.timerTicks.size();
    Pump(250);
    EXPECT_EQ(ticks, window.timerTicks.size());
    // The timer is gone after the first kill, so a second kill reports failure.
    EXPECT_FALSE(window.KillTimer(77));
}

TEST_F(LayeredWindow, NonLoopingAnimationShowsEveryFrameOnceAndEndsOnItsIdleImage) {
    CResourceCache& cache = CResourceCache::Instance();
    // The subclass records the frame index at each paint while running; a set ignores repeats, so
    // its size counts distinct frames.
    struct FrameLog : CLayerAnimateCtrl {
        void Paint(HDC hdc) override {
            if (IsRunning()) frames.insert(GetCurrentFrame());
            CLayerAnimateCtrl::Paint(hdc);
        }
        std::set<int> frames;
    };
    auto* animation = AddControl<FrameLog>(window, 2500, RECT{180, 60, 290, 170});
    // The strip plays at 50 ms per frame, and its 20 frames are checked next.
    animation->SetStrip(cache.GetImage(kImageStartAnimation), 50, 0);
    animation->SetIdleImage(cache.GetImage(kImageStartIdle));
    ASSERT_EQ(20, animation->GetFrameCount());
    animation->Start();
    const DWORD start = ::GetTickCount();
    Pump(5000, [&] { return !animation->IsRunning(); });
    const DWORD elapsed = ::GetTickCount() - start;
    ASSERT_FALSE(animation->IsRunning());
    // Twenty frames have 19 intervals: 19 × 50 = 950 ms, and a 10 % tolerance gives 855 ms.
    EXPECT_GE(elapsed, 19u * 50u * 9 / 10) << "20 frames at 50 ms take about a second";
    EXPECT_EQ(20u, animation->frames.size());
    EXPECT_FALSE(window.KillTimer(2500)) << "the timer ended with the animation";

    window.RedrawNow();
    Pixels shown = SurfacePixels(window);
    // The corner pixel (295, 195) lies outside the animation and is used as the DIB fill, so both
    // references sit on the same background as the window.
    Pixels idle = RenderToDib(110, 110, shown.At(295, 195),
                              [&](HDC hdc) { cache.GetImage(kImageStartIdle)->DrawFrame(hdc, 0, 0, 110, 110, 0); });
    Pixels last = RenderToDib(110, 110, shown.At(295, 195), [&](HDC hdc) {
        cache.GetImage(kImageStartAnimation)->DrawFrame(hdc, 0, 0, 110, 110, 1);
    });
    // After the run, the 110×110 area must equal the idle image and differ from the strip frame
    // drawn above.
    EXPECT_TRUE(shown.SameRegion(idle, RECT{180, 60, 290, 170}, POINT{0, 0}));
    EXPECT_FALSE(shown.SameRegion(last, RECT{180, 60, 290, 170}, POINT{0, 0}));
}

TEST_F(LayeredWindow, TwoInvalidatesGiveTwoRedrawsEachFreeingItsRectangle) {
    std::set<void*> freed;
    // The pump lets start-up redraws finish before the composition count is reset.
    Pump(100);
    window.compositions = 0;
    RECT* first = new RECT{0, 0, 10, 10};
    RECT* second = new RECT{20, 20, 40, 40};
    gFreed = &freed;
    gWatchFrees = true;
    // Each Invalidate is handed a heap RECT; the test expects each redraw to free its own
    // rectangle.
    window.Invalidate(first, FALSE);
    window.Invalidate(second, FALSE);
    Pump(500, [&] { return window.compositions >= 2; });
    gWatchFrees = false;
    gFreed = nullptr;
    EXPECT_EQ(2, window.compositions);
    EXPECT_EQ(1u, freed.count(first));
    EXPECT_EQ(1u, freed.count(second));
}

// Destroying a window with redraws still queued must free their rectangles and leave no
// WM_LAYER_REDRAW in the thread's queue.
TEST(LayeredWindowLifetime, RedrawsStillQueuedWhenTheWindowGoesFreeTheirRectangles) {
    std::set<void*> freed;
    RECT* queued[2] = {};
    {
        TestWindow doomed(60, 40);
        Pump(100);
        queued[0] = new RECT{0, 0, 10, 10};
        queued[1] = new RECT{5, 5, 20, 20};
        gFreed = &freed;
        gWatchFrees = true;
        doomed.Invalidate(queued[0], FALSE);
        doomed.Invalidate(queued[1], TRUE);
        // No pumping: the window is destroyed with both requests in the queue.
    }
    gWatchFrees = false;
    gFreed = nullptr;
    EXPECT_EQ(1u, freed.count(queued[0]));
    EXPECT_EQ(1u, freed.count(queued[1]));
    MSG left;
    EXPECT_FALSE(::PeekMessageW(&left, nullptr, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE));
}

TEST(ToolTip, ToolInfoSizeFollowsTheWindowsVersion) {
    // For 6 and 10 the full TTTOOLINFOW size is expected; for 5, the size up to but not including
    // lpReserved.
    EXPECT_EQ(sizeof(TTTOOLINFOW), ToolInfoSize(6));
    EXPECT_EQ(sizeof(TTTOOLINFOW), ToolInfoSize(10));
    EXPECT_EQ(offsetof(TTTOOLINFOW, lpReserved), ToolInfoSize(5));
}

// A TRUE request followed by a FALSE one must not draw the background. A later TRUE request alone
// must draw it exactly once.
TEST_F(LayeredWindow, LaterRedrawWithoutBackgroundCancelsAPendingBackgroundRedraw) {
    struct Counting : TestWindow {
        Counting() : TestWindow(60, 40) {}
        void DrawBackground(HDC hdc, RECT client) override {
            ++backgrounds;
            TestWindow::DrawBackground(hdc, client);
        }
        int backgrounds = 0;
    } counting;
    Pump(100);
    counting.compositions = 0;
    int before = counting.backgrounds;
    counting.Invalidate(nullptr, TRUE);
    counting.Invalidate(nullptr, FALSE);
    Pump(300, [&] { return counting.compositions >= 2; });
    // Two compositions ran, yet the background count is unchanged.
    EXPECT_EQ(before, counting.backgrounds);
    counting.Invalidate(nullptr, TRUE);
    Pump(300, [&] { return counting.backgrounds > before; });
    EXPECT_EQ(before + 1, counting.backgrounds);
}

TEST_F(LayeredWindow, ResizingRebuildsTheSurfaceAndTheBackground) {
    ::SetWindowPos(window.GetHWND(), nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window.RedrawNow();
    Pixels pixels = SurfacePixels(window);
    EXPECT_EQ(120, pixels.width);
    EXPECT_EQ(90, pixels.height);
    // Matching opposite corners show the background was redrawn over the whole 120×90 surface.
    EXPECT_EQ(pixels.At(0, 0), pixels.At(119, 89)) << "the background covers the new size";
}

}  // namespace

namespace {

TEST_F(LayeredWindow, HoveringAControlWithAToolTipShowsItsText) {
    button->EnableToolTip(1);
    button->SetToolTipText(L"开始卸载");
    Send(WM_MOUSEMOVE, 0, 50, 40);
    EXPECT_NE(nullptr, window.GetToolTipWindow());
    EXPECT_EQ(std::wstring(L"开始卸载"), window.GetToolTipText());
    Send(WM_MOUSEMOVE, 0, 250, 150);
    // Moving onto the background leaves the button, so the tooltip text is cleared.
    EXPECT_EQ(std::wstring(), window.GetToolTipText());
}

// Idle handlers run in order until one answers FALSE, once per burst of messages.
class CountingIdle : public IIdleHandler {
public:
    // The fixed answer decides whether idle processing goes on to the next handler.
    explicit CountingIdle(BOOL answer) : answer_(answer) {}
    BOOL OnIdle() override {
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    BOOL answer_;
};

TEST(MessageLoop, IdleHandlersRunUntilOneAnswersFalse) {
    CountingIdle first(TRUE), stopper(FALSE), never(TRUE);
    CMessageLoop loop;
    loop.AddIdleHandler(&first);
    loop.AddIdleHandler(&stopper);
    loop.AddIdleHandler(&never);
    // Removal succeeds once and then fails for the same handler; adding it again puts it after
    // stopper.
    EXPECT_TRUE(loop.RemoveIdleHandler(&never));
    EXPECT_FALSE(loop.RemoveIdleHandler(&never));
    loop.AddIdleHandler(&never);
    ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        ::PostQuitMessage(7);
    });
    // A thread timer posts quit code 7 after 100 ms; Run returns that code once the loop ends.
    EXPECT_EQ(7, loop.Run());
    EXPECT_GE(first.calls, 1);
    // Equal counts show stopper runs each time first does, and nothing after stopper is ever
    // reached.
    EXPECT_EQ(first.calls, stopper.calls);
    EXPECT_EQ(0, never.calls);
}

}  // namespace

namespace {

TEST(WindowVariants, LayeredComposesAtOnceAndPlainOnlyInPaint) {
    TestWindow layered(60, 40);
    Pump(100);
    layered.compositions = 0;
    ::SendMessageW(layered.GetHWND(), WM_LAYER_REDRAW, 0, 0);
    EXPECT_EQ(1, layered.compositions);

    // This variant is created without WS_EX_LAYERED, as the next line checks.
    TestWindow plain(60, 40, RGB(0x20, 0x20, 0x30), true, false);
    EXPECT_EQ(0, ::GetWindowLongPtrW(plain.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
    Pump(100);
    plain.compositions = 0;
    ::SendMessageW(plain.GetHWND(), WM_LAYER_REDRAW, 0, 0);
    EXPECT_EQ(0, plain.compositions) << "the plain variant only invalidates";
    ::UpdateWindow(plain.GetHWND());
    EXPECT_EQ(1, plain.compositions) << "WM_PAINT composes";
    ASSERT_NE(nullptr, plain.GetSurfaceBits());
    // Both variants must compose the same background colour at (5, 5).
    EXPECT_EQ(SurfacePixels(plain).At(5, 5), SurfacePixels(layered).At(5, 5));
}

}  // namespace

namespace {

TEST(WindowPlacement, CentringWithoutAVisibleOwnerUsesTheWorkArea) {
    TestWindow window(450, 491);
    ASSERT_TRUE(window.CenterWindow());
    RECT placed;
    ::GetWindowRect(window.GetHWND(), &placed);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window.GetHWND(), MONITOR_DEFAULTTONEAREST), &info);
    const RECT& work = info.rcWork;
    // Halving odd sums can shift the centre by a pixel, hence a tolerance of 1.
    EXPECT_NEAR((work.left + work.right) / 2, (placed.left + placed.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (placed.top + placed.bottom) / 2, 1);
    EXPECT_EQ(450, placed.right - placed.left);
}

TEST(WindowPlacement, AWindowLargerThanTheWorkAreaKeepsItsTopLeftInside) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& work = info.rcWork;
    // The window is 200 pixels wider than the primary work area, so centring must pin its left
    // edge to the work area's left.
    TestWindow window(work.right - work.left + 200, 100);
    ASSERT_TRUE(window.CenterWindow());
    RECT placed;
    ::GetWindowRect(window.GetHWND(), &placed);
    EXPECT_EQ(work.left, placed.left);
}

}  // namespace
