// The keyboard in a real layered window, keys posted as the system delivers them: the focus order
// of Tab and Shift+Tab, Space on the focused control, Enter and Esc through the buttons' roles, the
// page's default button standing in for a hidden focus, and the focus cue that shows only once the
// keyboard is used.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/layer/Drawing.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerControlGroup.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

using namespace layer;
using layer_test::Pixels;
using layer_test::Pump;
using layer_test::SurfacePixels;
using layer_test::TestWindow;

namespace {

enum Id : int { kClose = 11, kMinimize = 12, kGo = 13, kDisabled = 14, kKeep = 15, kOtherPageGo = 16 };
constexpr RECT kGoRect = {60, 80, 217, 125};

// A window laid out as the program's are: a page with a label, a default button, a disabled button
// and a check box, a hidden second page with a default button of its own, and minimise and close on
// the top row.
class KeyboardPage {
public:
    KeyboardPage() {
        CResourceCache& cache = CResourceCache::Instance();
        page = Add<CLayerControlGroup>(window.GetRootView(), 2000, RECT{0, 0, 300, 200});
        Add<CLayerLabelCtrl>(page, 2001, RECT{20, 30, 200, 50});
        go = Button(page, kGo, kGoRect);
        go->SetKeyRole(KeyRole::kDefault);
        go->SetImage(cache.GetImage(kImageButton));
        Button(page, kDisabled, RECT{20, 80, 50, 100})->SetEnabled(0, 0);
        keep = Add<CLayerCheckboxCtrl>(page, kKeep, RECT{20, 150, 140, 166});
        keep->SetImage(cache.GetImage(kImageCheckBox));
        keep->SetCheck(1, 0);
        otherPage = Add<CLayerControlGroup>(window.GetRootView(), 2002, RECT{0, 0, 300, 200});
        otherPage->SetVisible(0, 0);
        Button(otherPage, kOtherPageGo, RECT{10, 60, 100, 90})->SetKeyRole(KeyRole::kDefault);
        // Added last, over the pages, as the windows do.
        Button(window.GetRootView(), kClose, RECT{270, 5, 291, 23})->SetKeyRole(KeyRole::kCancel);
        Button(window.GetRootView(), kMinimize, RECT{240, 5, 261, 23});
        window.RedrawNow();
    }

    // Posts the key's down and up messages and lets the window handle them.
    void Key(WPARAM key, LPARAM downFlags = 0) {
        ::PostMessageW(window.GetHWND(), WM_KEYDOWN, key, 1 | downFlags);
        ::PostMessageW(window.GetHWND(), WM_KEYUP, key, 0xC0000001);
        Pump(100, [] { return !::GetQueueStatus(QS_ALLINPUT); });
    }
    // Shift+Tab: the window reads Shift from the thread's keyboard state.
    void ShiftTab() {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = 0x80;
        ::SetKeyboardState(keys);
        Key(VK_TAB);
        keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
    }
    int Focused() {
        ILayerControl* control = window.GetRootView()->GetFocusedControl();
        return control ? control->GetID() : 0;
    }
    std::vector<int> Commands() const {
        std::vector<int> ids;
        for (const auto& command : window.commands) ids.push_back(LOWORD(command.first));
        return ids;
    }

    TestWindow window{300, 200};
    CLayerControlGroup* page = nullptr;
    CLayerControlGroup* otherPage = nullptr;
    CLayerButtonCtrl* go = nullptr;
    CLayerCheckboxCtrl* keep = nullptr;

private:
    template <typename T>
    T* Add(CLayerControlGroup* parent, int id, RECT rect) {
        T* control = new T;
        control->Create(window.GetHWND(), &window, id, rect, 0);
        parent->AddChild(control);
        return control;
    }
    CLayerButtonCtrl* Button(CLayerControlGroup* parent, int id, RECT rect) {
        return Add<CLayerButtonCtrl>(parent, id, rect);
    }
};

TEST(Keyboard, TabAndShiftTabVisitTheShownEnabledButtonsInReadingOrder) {
    KeyboardPage window;
    std::vector<int> order;
    for (ILayerControl* control : window.window.GetRootView()->FocusOrder()) order.push_back(control->GetID());
    EXPECT_EQ((std::vector<int>{kMinimize, kClose, kGo, kKeep}), order);

    EXPECT_EQ(kGo, window.Focused()) << "the default button before any key";
    std::vector<int> forward, backward;
    for (int i = 0; i < 4; ++i) {
        window.Key(VK_TAB);
        forward.push_back(window.Focused());
    }
    for (int i = 0; i < 4; ++i) {
        window.ShiftTab();
        backward.push_back(window.Focused());
    }
    EXPECT_EQ((std::vector<int>{kKeep, kMinimize, kClose, kGo}), forward);
    EXPECT_EQ((std::vector<int>{kClose, kMinimize, kKeep, kGo}), backward);
    EXPECT_TRUE(window.Commands().empty()) << "moving the focus presses nothing";
    // Should a dialog manager ever look at the window, the keys stay the window's.
    EXPECT_EQ(DLGC_WANTALLKEYS | DLGC_WANTCHARS,
              ::SendMessageW(window.window.GetHWND(), WM_GETDLGCODE, VK_TAB, 0) & (DLGC_WANTALLKEYS | DLGC_WANTCHARS));
}

struct Press {
    const char* name;
    std::vector<WPARAM> keys;  // the last one with its repeat count in `repeats`
    int repeats;
    std::vector<int> commands;
    int checkAfter;
};
void PrintTo(const Press& row, std::ostream* out) { *out << row.name; }

class KeyboardPress : public testing::TestWithParam<Press> {};

TEST_P(KeyboardPress, PressesAsAClickDoes) {
    const Press& row = GetParam();
    KeyboardPage window;
    for (size_t i = 0; i + 1 < row.keys.size(); ++i) window.Key(row.keys[i]);
    window.Key(row.keys.back());
    for (int i = 1; i < row.repeats; ++i) window.Key(row.keys.back(), 1 << 30);  // held: auto-repeat
    Pump(200, [&] { return window.Commands().size() >= row.commands.size(); });
    EXPECT_EQ(row.commands, window.Commands());
    EXPECT_EQ(row.checkAfter, window.keep->GetCheck());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardPress,
    testing::Values(Press{"SpaceOnTheDefaultButton", {VK_SPACE}, 1, {kGo}, 1},
                    Press{"SpaceOnTheCheckBoxToggles", {VK_TAB, VK_SPACE}, 1, {kKeep}, 0},
                    Press{"HeldSpacePressesOnce", {VK_TAB, VK_SPACE}, 5, {kKeep}, 0},
                    Press{"SpaceOnAnImageButton", {VK_TAB, VK_TAB, VK_SPACE}, 1, {kMinimize}, 1},
                    Press{"EnterPressesTheDefaultWhereverTheFocusIs", {VK_TAB, VK_RETURN}, 1, {kGo}, 1},
                    Press{"EscPressesTheCancelButton", {VK_ESCAPE}, 1, {kClose}, 1},
                    Press{"OtherKeysPressNothing", {'A', VK_DOWN}, 1, {}, 1}),
    [](const testing::TestParamInfo<Press>& row) { return std::string(row.param.name); });

TEST(Keyboard, ThePagesDefaultButtonStandsInForAFocusThatIsGone) {
    KeyboardPage window;
    window.Key(VK_TAB);
    ASSERT_EQ(kKeep, window.Focused());
    // The page changes: its focused check box is hidden, the new page's default takes the keys.
    window.page->SetVisible(0, 1);
    window.otherPage->SetVisible(1, 1);
    EXPECT_EQ(kOtherPageGo, window.Focused());
    window.Key(VK_SPACE);
    window.Key(VK_RETURN);
    EXPECT_EQ((std::vector<int>{kOtherPageGo, kOtherPageGo}), window.Commands());
    // Back on the first page the focus is where the user left it; a focused control that leaves the
    // tree leaves no focus behind.
    window.otherPage->SetVisible(0, 1);
    window.page->SetVisible(1, 1);
    ASSERT_EQ(kKeep, window.Focused());
    window.page->RemoveChild(window.keep, 1, 1);
    EXPECT_EQ(kGo, window.Focused());
    // A click gives the focus as well.
    BOOL handled = FALSE;
    window.window.GetRootView()->OnLButtonDown(0, 245, 10, &handled);
    window.window.GetRootView()->OnLButtonUp(0, 245, 10, &handled);
    EXPECT_EQ(kMinimize, window.Focused());
}

// How many pixels differ inside the frame kFocusCueMargin wide around rect, and outside it.
std::pair<int, int> Differences(const Pixels& a, const Pixels& b, RECT rect) {
    RECT frame = rect;
    ::InflateRect(&frame, kFocusCueMargin, kFocusCueMargin);
    int inFrame = 0, elsewhere = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (a.At(x, y) == b.At(x, y)) continue;
            const POINT p = {x, y};
            (::PtInRect(&frame, p) && !::PtInRect(&rect, p) ? inFrame : elsewhere)++;
        }
    return {inFrame, elsewhere};
}

// Windows' rule: no cue while the window is used with the mouse; the first key shows it around the
// focused control, and the system's UI state can hide it again.
TEST(Keyboard, TheFocusCueShowsOnlyOnceTheKeyboardIsUsed) {
    KeyboardPage window;
    HWND hwnd = window.window.GetHWND();
    const Pixels before = SurfacePixels(window.window);
    EXPECT_FALSE(window.window.GetRootView()->IsFocusCueShown());
    // A click focuses the button without a cue.
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    Pump(200, [&] { return !window.Commands().empty(); });
    window.window.RedrawNow();
    EXPECT_EQ(std::make_pair(0, 0), Differences(before, SurfacePixels(window.window), kGoRect));

    window.Key(VK_TAB);
    window.ShiftTab();  // back on the button
    ASSERT_EQ(kGo, window.Focused());
    EXPECT_TRUE(window.window.GetRootView()->IsFocusCueShown());
    window.window.RedrawNow();
    const std::pair<int, int> shown = Differences(before, SurfacePixels(window.window), kGoRect);
    EXPECT_GT(shown.first, 40) << "a dotted frame around the focused button";
    EXPECT_EQ(0, shown.second) << "nothing else changes";

    ::SendMessageW(hwnd, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_FALSE(window.window.GetRootView()->IsFocusCueShown());
    window.window.RedrawNow();
    EXPECT_EQ(std::make_pair(0, 0), Differences(before, SurfacePixels(window.window), kGoRect));
}

}  // namespace
