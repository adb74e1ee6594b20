// The control tree without a window: geometry, routing, hover and press, timers, invalidation.
#include <gtest/gtest.h>

#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

using namespace layer;
using layer_test::RecordingWindow;

namespace {

// A button that records what the tree tells it.
class ProbeButton : public CLayerButtonCtrl {
public:
    // Each override appends a token to log and then calls the base, so normal button handling such
    // as hover, press and click posting still runs. The test then reads the order of events from
    // log.
    void OnMouseEnter(UINT f, int x, int y) override {
        log += "enter(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        CLayerButtonCtrl::OnMouseEnter(f, x, y);
    }
    void OnMouseLeave() override {
        log += "leave ";
        CLayerButtonCtrl::OnMouseLeave();
    }
    void OnLButtonDown(UINT f, int x, int y, BOOL* h) override {
        log += "down(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        CLayerButtonCtrl::OnLButtonDown(f, x, y, h);
    }
    void OnLButtonUp(UINT f, int x, int y, BOOL* h) override {
        log += "up(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        CLayerButtonCtrl::OnLButtonUp(f, x, y, h);
    }
    // Ticks are only recorded and not forwarded, so the base timer handling never runs here.
    void OnTimer(UINT id) override { log += "tick" + std::to_string(id) + " "; }
    void OnRectChanged(RECT) override { ++rectChanges; }
    // Sets the inherited timer id directly, so the tree routes OnTimer with that id here without a
    // real timer being set.
    void ArmTimer(int id) { timerId_ = id; }
    std::string log;
    // Counts OnRectChanged calls, so a test can see whether a geometry setter reported a change.
    int rectChanges = 0;
};

class ControlTree : public testing::Test {
protected:
    // Each test gets a 400 x 300 root bound to the recording window. TearDown calls OnDestroy on
    // it.
    void SetUp() override { root.Create(nullptr, &window, -1, RECT{0, 0, 400, 300}, 0); }
    void TearDown() override { root.OnDestroy(); }

    // Creates the control on the heap with the given id and with its rectangle in parent
    // coordinates, then appends it to parent. The overlap test below expects a later sibling to
    // win hit tests over earlier ones.
    template <typename T>
    T* Add(CLayerControlGroup* parent, int id, RECT rect) {
        T* control = new T;
        control->Create(nullptr, &window, id, rect, 0);
        parent->AddChild(control);
        return control;
    }

    RecordingWindow window;
    CLayerControlRootView root;
    BOOL handled = FALSE;
};

// The group sits at (10,20) and the child at (5,5) inside it, so the child covers 15,25..35,45 in
// the window. A press at window (15,25) reaches the child as (5,5), which is the point in its
// group's coordinates.
TEST_F(ControlTree, ChildOfAnOffsetGroupPaintsHitsAndReceivesLocalCoordinates) {
    auto* group = Add<CLayerControlGroup>(&root, 2001, RECT{10, 20, 200, 200});
    auto* child = Add<ProbeButton>(group, 2002, RECT{5, 5, 25, 25});
    RECT placed;
    child->GetWindowRect(&placed);
    EXPECT_EQ(15, placed.left);
    EXPECT_EQ(25, placed.top);
    EXPECT_EQ(35, placed.right);
    EXPECT_EQ(45, placed.bottom);
    EXPECT_EQ(child, root.HitTest(15, 25));
    // The rectangle's right and bottom edges are exclusive, so (35,45) misses the child.
    EXPECT_EQ(nullptr, root.HitTest(35, 45)) << "right and bottom edges are outside";
    root.OnLButtonDown(0, 15, 25, &handled);
    EXPECT_EQ("down(5,5) ", child->log);
}

TEST_F(ControlTree, LastAddedOfOverlappingControlsGetsTheMouse) {
    auto* first = Add<ProbeButton>(&root, 2001, RECT{0, 0, 50, 50});
    auto* second = Add<ProbeButton>(&root, 2002, RECT{20, 20, 70, 70});
    EXPECT_EQ(second, root.HitTest(30, 30));
    EXPECT_EQ(first, root.HitTest(10, 10));
}

// The group spans 0..100, but its only child covers 60..90. A point in the group's empty part
// stops at the group and yields null rather than falling through to the button below.
TEST_F(ControlTree, EmptyAreaOfAVisibleSubGroupHidesLowerSiblings) {
    auto* below = Add<ProbeButton>(&root, 2001, RECT{0, 0, 100, 100});
    auto* group = Add<CLayerControlGroup>(&root, 2002, RECT{0, 0, 100, 100});
    Add<ProbeButton>(group, 2003, RECT{60, 60, 90, 90});
    EXPECT_EQ(nullptr, root.HitTest(10, 10));
    group->SetVisible(0, 0);
    EXPECT_EQ(below, root.HitTest(10, 10)) << "a hidden group is skipped";
}

// The disabled button logs nothing and posts nothing. The enabled one, once pressed, still
// receives the release at (390,290), far outside it.
TEST_F(ControlTree, DisabledControlIsNotPressedAndReleaseElsewhereStillClicks) {
    auto* disabled = Add<ProbeButton>(&root, 1003, RECT{0, 0, 50, 50});
    disabled->SetEnabled(0, 0);
    root.OnLButtonDown(0, 10, 10, &handled);
    root.OnLButtonUp(0, 10, 10, &handled);
    EXPECT_EQ("", disabled->log);
    EXPECT_TRUE(window.posted.empty());

    auto* button = Add<ProbeButton>(&root, 1004, RECT{100, 0, 150, 50});
    root.OnLButtonDown(0, 110, 10, &handled);
    EXPECT_EQ(button, root.GetPressedControl());
    root.OnLButtonUp(0, 390, 290, &handled);
    EXPECT_EQ("down(110,10) up(390,290) ", button->log);
    EXPECT_EQ(nullptr, root.GetPressedControl());
    ASSERT_EQ(1u, window.posted.size());
    // One click is posted: the wParam carries id 1004 with a zero high word, and the lParam is the
    // button seen as an ILayerControl pointer.
    EXPECT_EQ(MAKEWPARAM(1004, 0), window.posted[0].first);
    EXPECT_EQ(reinterpret_cast<LPARAM>(static_cast<ILayerControl*>(button)), window.posted[0].second);
}

TEST_F(ControlTree, MovingFromOneControlToAnotherSwitchesHoverAndToolTip) {
    auto* a = Add<ProbeButton>(&root, 2001, RECT{0, 0, 50, 50});
    auto* b = Add<ProbeButton>(&root, 2002, RECT{100, 0, 150, 50});
    a->EnableToolTip(1);
    a->SetToolTipText(L"first");
    root.OnMouseMove(0, 10, 10);
    EXPECT_TRUE(a->IsHover());
    root.OnMouseMove(0, 110, 20);
    EXPECT_FALSE(a->IsHover());
    EXPECT_TRUE(b->IsHover());
    EXPECT_EQ("enter(10,10) leave ", a->log);
    EXPECT_EQ("enter(110,20) ", b->log);
    // Shown for a, hidden when a is left, hidden again for b (which has none).
    ASSERT_EQ(3u, window.toolTips.size());
    EXPECT_EQ(L"first", window.toolTips[0]);
    EXPECT_EQ(L"", window.toolTips[1]);
    EXPECT_EQ(L"", window.toolTips[2]);
    root.OnMouseLeave();
    // Leaving the root gives b exactly one leave and clears the hot control.
    EXPECT_EQ("enter(110,20) leave ", b->log) << "one leave for a control both hot and hovered";
    EXPECT_EQ(nullptr, root.GetHotControl());
}

// Tick 7 reaches inner through its group, while other, armed with 8, gets nothing. Once inner is
// hidden, a second tick 7 is not delivered, so its log is unchanged.
TEST_F(ControlTree, HiddenControlGetsNoTicksAndGroupsForwardThem) {
    auto* group = Add<CLayerControlGroup>(&root, 2001, RECT{0, 0, 100, 100});
    auto* inner = Add<ProbeButton>(group, 2002, RECT{0, 0, 10, 10});
    auto* other = Add<ProbeButton>(&root, 2003, RECT{0, 0, 10, 10});
    inner->ArmTimer(7);
    other->ArmTimer(8);
    root.OnTimer(7);
    EXPECT_EQ("tick7 ", inner->log);
    EXPECT_EQ("", other->log) << "ticks go only to controls with that timer id";
    inner->SetVisible(0, 0);
    root.OnTimer(7);
    EXPECT_EQ("tick7 ", inner->log);
}

// Setting the same text again causes no second invalidation, but a change of case does. Setting
// the existing 10,10,50x30 rectangle reports no change.
TEST_F(ControlTree, UnchangedTextAndRectangleCauseNoWork) {
    auto* button = Add<ProbeButton>(&root, 2001, RECT{10, 10, 60, 40});
    window.invalidated.clear();
    button->SetText(L"same", 1);
    EXPECT_EQ(1u, window.invalidated.size());
    button->SetText(L"same", 1);
    EXPECT_EQ(1u, window.invalidated.size());
    button->SetText(L"Same", 1);
    EXPECT_EQ(2u, window.invalidated.size()) << "the comparison is case-sensitive";

    int changes = button->rectChanges;
    button->SetRectXYWH(10, 10, 50, 30, 1);
    EXPECT_EQ(changes, button->rectChanges);
    window.invalidated.clear();
    // The move takes 10,10..60,40 to 100,50..150,80 and asks for a single repaint of their union,
    // 10,10..150,80.
    button->MoveTo(100, 50, 1);
    EXPECT_EQ(changes + 1, button->rectChanges);
    ASSERT_EQ(1u, window.invalidated.size());
    const RECT& both = window.invalidated[0];  // the union of old and new places
    EXPECT_EQ(10, both.left);
    EXPECT_EQ(10, both.top);
    EXPECT_EQ(150, both.right);
    EXPECT_EQ(80, both.bottom);
}

// Group origin (10,20) plus child (5,5) gives a window rectangle of 15,25..35,45.
TEST_F(ControlTree, InvalidateAsksForTheControlsRectangleInWindowCoordinates) {
    auto* group = Add<CLayerControlGroup>(&root, 2001, RECT{10, 20, 200, 200});
    auto* child = Add<ProbeButton>(group, 2002, RECT{5, 5, 25, 25});
    window.invalidated.clear();
    child->Invalidate(nullptr);
    ASSERT_EQ(1u, window.invalidated.size());
    EXPECT_EQ(15, window.invalidated[0].left);
    EXPECT_EQ(45, window.invalidated[0].bottom);
}

// After hover and press, removing the button must null the root's hot and pressed pointers, so the
// later release posts nothing.
TEST_F(ControlTree, RemovingTheHotControlClearsTheRootsReferences) {
    auto* button = Add<ProbeButton>(&root, 2001, RECT{0, 0, 50, 50});
    root.OnMouseMove(0, 10, 10);
    root.OnLButtonDown(0, 10, 10, &handled);
    root.RemoveChild(button, 1, 0);
    EXPECT_EQ(nullptr, root.GetHotControl());
    EXPECT_EQ(nullptr, root.GetPressedControl());
    EXPECT_EQ(nullptr, root.GetChildByID(2001));
    root.OnLButtonUp(0, 10, 10, &handled);  // must not reach the released control
    EXPECT_TRUE(window.posted.empty());
}

// Two children with id 5 coexist, and the lookup returns the earlier one. Once that one is
// removed, the second answers.
TEST_F(ControlTree, DuplicateIdsAreKeptAndTheFirstOwnsTheId) {
    auto* first = Add<ProbeButton>(&root, 5, RECT{0, 0, 10, 10});
    auto* second = Add<ProbeButton>(&root, 5, RECT{0, 0, 10, 10});
    EXPECT_EQ(2u, root.ChildCount());
    EXPECT_EQ(first, root.GetChildByID(5));
    root.RemoveChild(first, 1, 0);
    EXPECT_EQ(second, root.GetChildByID(5));
}

// A default check box is not drag-through, and a click checks it before the click is posted. With
// toggle-on-click off, the next click still posts but leaves the check at 1.
TEST_F(ControlTree, CheckBoxTogglesBeforeItsClickIsPosted) {
    auto* box = Add<CLayerCheckboxCtrl>(&root, 2001, RECT{0, 0, 120, 16});
    EXPECT_EQ(0, box->IsDragThrough());
    EXPECT_EQ(0x1001, box->GetFormat());
    root.OnLButtonDown(0, 5, 5, &handled);
    root.OnLButtonUp(0, 5, 5, &handled);
    EXPECT_EQ(1, box->GetCheck());
    ASSERT_EQ(1u, window.posted.size());
    box->SetToggleOnClick(0);
    root.OnLButtonDown(0, 5, 5, &handled);
    root.OnLButtonUp(0, 5, 5, &handled);
    EXPECT_EQ(1, box->GetCheck());
    EXPECT_EQ(2u, window.posted.size());
}

// A label is drag-through by default, and a click on it posts nothing. SetClickable(1) turns
// drag-through off, and the next click posts one message.
TEST_F(ControlTree, LabelsClickOnlyWhenClickable) {
    auto* label = Add<CLayerLabelCtrl>(&root, 2001, RECT{0, 0, 100, 20});
    EXPECT_EQ(1, label->IsDragThrough());
    root.OnLButtonDown(0, 5, 5, &handled);
    root.OnLButtonUp(0, 5, 5, &handled);
    EXPECT_TRUE(window.posted.empty());
    label->SetClickable(1);
    EXPECT_EQ(0, label->IsDragThrough());
    root.OnLButtonDown(0, 5, 5, &handled);
    root.OnLButtonUp(0, 5, 5, &handled);
    EXPECT_EQ(1u, window.posted.size());
}

// Intervals below 20 are raised to 20 and those above 30000 lowered to 30000; values in between
// are kept.
TEST(AnimateCtrl, IntervalIsLimitedAndStartStopDriveTheTimer) {
    CImage strip(20);
    struct Case {
        int interval, expected;
    } cases[] = {{5, 20}, {20, 20}, {50, 50}, {30000, 30000}, {40000, 30000}};
    for (const Case& c : cases) {
        CLayerAnimateCtrl animation;
        animation.SetStrip(&strip, c.interval, 0);
        EXPECT_EQ(c.expected, animation.GetInterval()) << c.interval;
    }
    RecordingWindow window;
    CLayerAnimateCtrl animation;
    animation.Create(nullptr, &window, 2100, RECT{0, 0, 10, 10}, 0);
    animation.SetStrip(&strip, 50, 0);
    // A second Start adds no second set-timer record. The timer id is the control id 2100 while
    // the animation runs and -1 after Stop, which records one kill.
    animation.Start();
    animation.Start();
    EXPECT_EQ(2100, animation.GetTimerID());
    animation.Stop();
    EXPECT_EQ(-1, animation.GetTimerID());
    ASSERT_EQ(2u, window.timers.size());
    EXPECT_EQ(std::make_pair(true, 2100u), window.timers[0]);
    EXPECT_EQ(std::make_pair(false, 2100u), window.timers[1]);
}

// Removing a running animation records a kill for its id 2200. Removing one that was never started
// adds no timer record.
TEST_F(ControlTree, RemovingARunningAnimationKillsItsTimer) {
    CImage strip(20);
    auto* animation = Add<CLayerAnimateCtrl>(&root, 2200, RECT{0, 0, 10, 10});
    animation->SetStrip(&strip, 50, 1);
    animation->Start();
    ASSERT_EQ(1u, window.timers.size());
    root.RemoveChild(animation, /*release=*/1, /*redraw=*/0);
    ASSERT_EQ(2u, window.timers.size());
    EXPECT_EQ(std::make_pair(false, 2200u), window.timers[1]);

    // A stopped animation has no timer to give back.
    auto* stopped = Add<CLayerAnimateCtrl>(&root, 2201, RECT{0, 0, 10, 10});
    stopped->SetStrip(&strip, 50, 1);
    root.RemoveChildByID(2201, 1, 0);
    EXPECT_EQ(2u, window.timers.size());
}

// Each bit marks an installed family. These cases expect the lowest set bit to win, in the order
// 微软雅黑, Microsoft YaHei, Microsoft YaHei UI, 宋体, 新細明體, Tahoma, and an empty name when no bit is
// set.
TEST(FontFamily, PreferredPresentFamilyIsChosen) {
    struct Case {
        unsigned bits;
        const wchar_t* family;
    } cases[] = {
        {0x00, L""},     {0x3F, L"微软雅黑"}, {0x3E, L"Microsoft YaHei"}, {0x04, L"Microsoft YaHei UI"},
        {0x28, L"宋体"}, {0x30, L"新細明體"}, {0x20, L"Tahoma"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.family), ChooseFontFamily(c.bits)) << c.bits;
}

TEST(FontFamily, TheTestPrefixOffersTheChineseFamilies) {
    // The prefix maps both YaHei names to an installed CJK font (tools/wine-run).
    unsigned found = FindInstalledFontFamilies();
    // Bit 0, the family the 0x3F case maps to 微软雅黑, must be found, and the cache must have chosen
    // that family.
    EXPECT_EQ(0x01u, found & 0x01u);
    EXPECT_EQ(std::wstring(L"微软雅黑"), CResourceCache::Instance().FontFamily());
}

}  // namespace
