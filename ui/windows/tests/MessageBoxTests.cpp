// The message box driven from inside its own modal loop: what it draws, what each way of answering
// or closing it returns, its shape, its hit-testing and silent runs.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/Owners.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/tests/AccessibleTestSupport.h"
#include "ui/windows/tests/MessageBoxTestSupport.h"

using msgbox_test::BoxDriver;
using msgbox_test::CaptureBox;
using msgbox_test::RunBox;

namespace {

constexpr wchar_t kText[] = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
constexpr POINT kRightButtonCentre = {225 + 59, 126 + 16};
constexpr POINT kLeftButtonCentre = {38 + 59, 126 + 16};

// Names each instantiated case by its row's name.
struct ByName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

LPARAM ClientPoint(POINT point) { return MAKELPARAM(point.x, point.y); }

BoxDriver::Step Click(POINT point) {
    return [point](HWND box) {
        ::PostMessageW(box, WM_MOUSEMOVE, 0, ClientPoint(point));
        ::PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(point));
        ::PostMessageW(box, WM_LBUTTONUP, 0, ClientPoint(point));
    };
}

INPUT KeyInput(WORD key, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    return input;
}

BoxDriver::Step Close() {
    return [](HWND box) { ::PostMessageW(box, WM_CLOSE, 0, 0); };
}

struct Answer {
    const char* name;
    UINT type;
    POINT click;
    int expected;
};
void PrintTo(const Answer& row, std::ostream* out) { *out << row.name; }

class MessageBoxAnswer : public testing::TestWithParam<Answer> {};

TEST_P(MessageBoxAnswer, ClickingAButtonAnswersItsId) {
    const Answer& answer = GetParam();
    bool timedOut = true;
    EXPECT_EQ(answer.expected, RunBox(kText, answer.type, {Click(answer.click)}, &timedOut));
    EXPECT_FALSE(timedOut);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MessageBoxAnswer,
                         testing::Values(Answer{"OkRight", MB_OK, kRightButtonCentre, IDOK},
                                         Answer{"OkCancelLeftIsOk", MB_OKCANCEL, kLeftButtonCentre, IDOK},
                                         Answer{"OkCancelRightIsCancel", MB_OKCANCEL, kRightButtonCentre, IDCANCEL},
                                         Answer{"YesNoRightIsYes", MB_YESNO, kRightButtonCentre, IDYES},
                                         Answer{"YesNoLeftIsNo", MB_YESNO | MB_ICONQUESTION, kLeftButtonCentre, IDNO}),
                         ByName());

TEST(MessageBoxDialog, ClickingWhereNoButtonIsLeavesTheBoxOpen) {
    bool stillOpen = false;
    bool timedOut = true;
    // MB_OK has no left button; the label and the artwork take no clicks either.
    const int result = RunBox(kText, MB_OK,
                              {Click(kLeftButtonCentre), Click(POINT{150, 60}),
                               [&](HWND box) { stillOpen = ::IsWindowVisible(box) != FALSE; }, Close()},
                              &timedOut);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kMessageBoxClosed, result);
    EXPECT_FALSE(timedOut);
}

struct Key {
    const char* name;
    UINT type;
    WPARAM key;
    int expected;  // 0: the key leaves the box open
};
void PrintTo(const Key& row, std::ostream* out) { *out << row.name; }

class MessageBoxKey : public testing::TestWithParam<Key> {};

// The dialog manager turns Enter into IDOK and Esc into IDCANCEL; only a button with that id
// closes the box. A box left open is then closed, which answers 8.
TEST_P(MessageBoxKey, EnterAndEscCloseOnlyThroughAButtonOfTheirId) {
    const Key& key = GetParam();
    bool openAfterKey = false;
    bool timedOut = true;
    const int result = RunBox(kText, key.type,
                              {[&](HWND box) {
                                   ::PostMessageW(box, WM_KEYDOWN, key.key, 1);
                                   ::PostMessageW(box, WM_KEYUP, key.key, 0xC0000001);
                               },
                               [&](HWND box) {
                                   openAfterKey = true;
                                   ::PostMessageW(box, WM_CLOSE, 0, 0);
                               }},
                              &timedOut);
    EXPECT_FALSE(timedOut);
    if (key.expected) {
        EXPECT_FALSE(openAfterKey);
        EXPECT_EQ(key.expected, result);
    } else {
        EXPECT_TRUE(openAfterKey);
        EXPECT_EQ(kMessageBoxClosed, result);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxKey,
                         testing::Values(Key{"EnterInOk", MB_OK, VK_RETURN, IDOK}, Key{"EscInOk", MB_OK, VK_ESCAPE, 0},
                                         Key{"EnterInOkCancel", MB_OKCANCEL, VK_RETURN, IDOK},
                                         Key{"EscInOkCancel", MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
                                         Key{"EnterInYesNo", MB_YESNO, VK_RETURN, 0},
                                         Key{"EscInYesNo", MB_YESNO, VK_ESCAPE, 0}),
                         ByName());

struct KeyAnswer {
    const char* name;
    UINT type;
    std::vector<WPARAM> keys;
    int expected;  // kMessageBoxClosed: the keys left the box open
};
void PrintTo(const KeyAnswer& row, std::ostream* out) { *out << row.name; }

class MessageBoxKeyboard : public testing::TestWithParam<KeyAnswer> {};

// The keyboard starts on OK or Yes, Tab moves between the two buttons, Space presses the focused
// one, and the yes/no offer also answers to Y and N.
TEST_P(MessageBoxKeyboard, AnswersAsTheClicksDo) {
    const KeyAnswer& row = GetParam();
    bool timedOut = true;
    const int result = RunBox(kText, row.type,
                              {[&](HWND box) {
                                   for (WPARAM key : row.keys) {
                                       ::PostMessageW(box, WM_KEYDOWN, key, 1);
                                       ::PostMessageW(box, WM_KEYUP, key, 0xC0000001);
                                   }
                               },
                               Close()},
                              &timedOut);
    EXPECT_EQ(row.expected, result);
    EXPECT_FALSE(timedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MessageBoxKeyboard,
    testing::Values(KeyAnswer{"YesNoY", MB_YESNO, {'Y'}, IDYES}, KeyAnswer{"YesNoN", MB_YESNO, {'N'}, IDNO},
                    KeyAnswer{"YesNoSpaceIsYes", MB_YESNO, {VK_SPACE}, IDYES},
                    KeyAnswer{"YesNoTabSpaceIsNo", MB_YESNO, {VK_TAB, VK_SPACE}, IDNO},
                    KeyAnswer{"YesNoTabTabSpaceIsYes", MB_YESNO, {VK_TAB, VK_TAB, VK_SPACE}, IDYES},
                    KeyAnswer{"OkCancelSpaceIsOk", MB_OKCANCEL, {VK_SPACE}, IDOK},
                    KeyAnswer{"OkCancelTabSpaceIsCancel", MB_OKCANCEL, {VK_TAB, VK_SPACE}, IDCANCEL},
                    KeyAnswer{"OkTabSpaceIsOk", MB_OK, {VK_TAB, VK_SPACE}, IDOK},
                    KeyAnswer{"OkIgnoresYAndN", MB_OK, {'Y', 'N'}, kMessageBoxClosed}),
    ByName());

// No cue while the box is answered with the mouse (its golden images); Tab draws one around the
// button it reaches, and nowhere else.
TEST(MessageBoxDialog, TabShowsTheFocusCueAroundTheFocusedButton) {
    layer_test::Pixels before, after;
    RunBox(kText, MB_YESNO,
           {[&](HWND box) {
                before = CaptureBox(box);
                ::PostMessageW(box, WM_KEYDOWN, VK_TAB, 1);
            },
            [&](HWND box) { after = CaptureBox(box); }, Close()});
    ASSERT_EQ(kMessageBoxWidth, before.width);
    ASSERT_EQ(kMessageBoxWidth, after.width);
    EXPECT_EQ("", layer_test::CompareWithGolden(before, "message_box_yesno"));
    const RECT left = {38, 126, 38 + 118, 126 + 33};
    RECT frame = left;
    ::InflateRect(&frame, 3, 3);
    int inFrame = 0, elsewhere = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (before.At(x, y) != after.At(x, y))
                (::PtInRect(&frame, POINT{x, y}) && !::PtInRect(&left, POINT{x, y}) ? inFrame : elsewhere)++;
    EXPECT_GT(inFrame, 40);
    EXPECT_EQ(0, elsewhere);
}

// Typed keys, not posted ones: the box must hold the keyboard focus when it appears.
TEST(MessageBoxDialog, TypedEnterAnswersOkAndTypedAltF4Closes) {
    struct Case {
        UINT type;
        std::vector<WORD> keys;  // pressed in order, released in reverse
        int expected;
    };
    for (const Case& row : {Case{MB_OK, {VK_RETURN}, IDOK}, Case{MB_YESNO, {VK_MENU, VK_F4}, kMessageBoxClosed}}) {
        bool focused = false;
        bool timedOut = true;
        const int result = RunBox(kText, row.type, {[&](HWND box) {
                                      focused = ::GetForegroundWindow() == box;
                                      std::vector<INPUT> inputs;
                                      for (WORD key : row.keys) inputs.push_back(KeyInput(key, 0));
                                      for (auto it = row.keys.rbegin(); it != row.keys.rend(); ++it)
                                          inputs.push_back(KeyInput(*it, KEYEVENTF_KEYUP));
                                      ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
                                  }},
                                  &timedOut);
        EXPECT_TRUE(focused) << row.type;
        EXPECT_EQ(row.expected, result) << row.type;
        EXPECT_FALSE(timedOut) << row.type;
    }
}

struct CloseWay {
    const char* name;
    BoxDriver::Step step;
};
void PrintTo(const CloseWay& row, std::ostream* out) { *out << row.name; }

class MessageBoxClose : public testing::TestWithParam<CloseWay> {};

TEST_P(MessageBoxClose, AnswersEight) {
    bool timedOut = true;
    EXPECT_EQ(kMessageBoxClosed, RunBox(kText, MB_YESNO, {GetParam().step}, &timedOut));
    EXPECT_FALSE(timedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MessageBoxClose,
    testing::Values(
        // Alt+F4 as the keyboard delivers it: the default handling turns it into SC_CLOSE.
        CloseWay{"AltF4",
                 [](HWND box) {
                     ::PostMessageW(box, WM_SYSKEYDOWN, VK_F4, 0x20000001);
                     ::PostMessageW(box, WM_SYSKEYUP, VK_F4, 0xE0000001);
                 }},
        CloseWay{"SysCommandClose", [](HWND box) { ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        CloseWay{"WmClose", [](HWND box) { ::PostMessageW(box, WM_CLOSE, 0, 0); }},
        CloseWay{"CloseCommand", [](HWND box) { ::PostMessageW(box, WM_COMMAND, kMessageBoxCloseCommand, 0); }}),
    ByName());

TEST(MessageBoxDialog, CommandsOfNoButtonChangeNothing) {
    bool open = false;
    bool timedOut = true;
    const int result = RunBox(kText, MB_OK,
                              {[](HWND box) {
                                   for (WPARAM id : {0, 2, 6, 7, 999, 1001}) ::PostMessageW(box, WM_COMMAND, id, 0);
                               },
                               [&](HWND box) {
                                   open = ::IsWindowVisible(box) != FALSE;
                                   ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                               }},
                              &timedOut);
    EXPECT_TRUE(open);
    EXPECT_EQ(IDOK, result);
    EXPECT_FALSE(timedOut);
}

struct Look {
    const char* name;
    UINT type;
};
void PrintTo(const Look& row, std::ostream* out) { *out << row.name; }

class MessageBoxLook : public testing::TestWithParam<Look> {};

TEST_P(MessageBoxLook, MatchesItsGoldenImage) {
    layer_test::Pixels picture;
    RunBox(kText, GetParam().type, {[&](HWND box) { picture = CaptureBox(box); }, Close()});
    ASSERT_EQ(kMessageBoxWidth, picture.width);
    EXPECT_EQ("", layer_test::CompareWithGolden(picture, std::string("message_box_") + GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Types, MessageBoxLook,
                         testing::Values(Look{"ok", MB_OK}, Look{"okcancel", MB_OKCANCEL}, Look{"yesno", MB_YESNO},
                                         Look{"no_buttons", MB_RETRYCANCEL}),
                         ByName());

TEST(MessageBoxDialog, IsALayeredRoundedWindowOfItsSizeCentredOnTheWorkArea) {
    RECT window = {}, client = {};
    LONG_PTR exStyle = 0;
    int regionKind = ERROR;
    std::vector<POINT> inside, outside;
    RunBox(kText, MB_OK,
           {[&](HWND box) {
                ::GetWindowRect(box, &window);
                ::GetClientRect(box, &client);
                exStyle = ::GetWindowLongPtrW(box, GWL_EXSTYLE);
                HRGN region = ::CreateRectRgn(0, 0, 0, 0);
                regionKind = ::GetWindowRgn(box, region);
                const POINT probes[] = {{0, 0},     {380, 0}, {0, 182},  {380, 182}, {190, 0},
                                        {190, 182}, {0, 91},  {380, 91}, {6, 6},     {374, 176}};
                for (POINT probe : probes) (::PtInRegion(region, probe.x, probe.y) ? inside : outside).push_back(probe);
                ::DeleteObject(region);
            },
            Close()});
    EXPECT_EQ(kMessageBoxWidth, window.right - window.left);
    EXPECT_EQ(kMessageBoxHeight, window.bottom - window.top);
    // No dialog frame: the picture, the client area and the window are one rectangle.
    EXPECT_EQ(kMessageBoxWidth, client.right);
    EXPECT_EQ(kMessageBoxHeight, client.bottom);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED);  // tool window or not: see ATaskbarButtonOnlyWithoutAnOwner
    EXPECT_EQ(0, exStyle & WS_EX_DLGMODALFRAME);

    // The four corners are cut; the middle of every edge and the points just inside the corner
    // arcs stay.
    EXPECT_EQ(COMPLEXREGION, regionKind);
    auto has = [](const std::vector<POINT>& points, POINT p) {
        for (POINT q : points)
            if (q.x == p.x && q.y == p.y) return true;
        return false;
    };
    for (POINT corner : {POINT{0, 0}, POINT{380, 0}, POINT{0, 182}, POINT{380, 182}})
        EXPECT_TRUE(has(outside, corner)) << corner.x << "," << corner.y;
    EXPECT_EQ(6u, inside.size());

    RECT work = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((work.left + work.right) / 2, (window.left + window.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (window.top + window.bottom) / 2, 1);
}

struct Hit {
    const char* name;
    UINT type;
    POINT point;  // client coordinates
    LRESULT expected;
};
void PrintTo(const Hit& row, std::ostream* out) { *out << row.name; }

class MessageBoxHitTest : public testing::TestWithParam<Hit> {};

// The box has no title bar: it is dragged by everything but its buttons.
TEST_P(MessageBoxHitTest, DragsByBackgroundLabelAndArtworkButNotByButtons) {
    const Hit& hit = GetParam();
    LRESULT code = -1;
    RunBox(kText, hit.type,
           {[&](HWND box) {
                POINT screen = hit.point;
                ::ClientToScreen(box, &screen);
                code = ::SendMessageW(box, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            },
            Close()});
    EXPECT_EQ(hit.expected, code);
}

INSTANTIATE_TEST_SUITE_P(Points, MessageBoxHitTest,
                         testing::Values(Hit{"Label", MB_OK, {120, 50}, HTCAPTION},
                                         Hit{"Artwork", MB_OK, {20, 20}, HTCAPTION},
                                         Hit{"BelowTheLabel", MB_OK, {190, 110}, HTCAPTION},
                                         Hit{"WhereOkHasNoLeftButton", MB_OK, kLeftButtonCentre, HTCAPTION},
                                         Hit{"RightButton", MB_OK, kRightButtonCentre, HTCLIENT},
                                         Hit{"LeftButton", MB_YESNO, kLeftButtonCentre, HTCLIENT},
                                         Hit{"RightButtonCorner", MB_OKCANCEL, {225, 126}, HTCLIENT}),
                         ByName());

// The box belongs to the window the user was working in: owned by it, centred over it, and the
// owner takes no input until the box is answered.
TEST(MessageBoxDialog, IsOwnedByTheActiveWindowWhichItDisablesAndCentresOver) {
    layer_test::TestWindow owner(600, 400);
    ::SetForegroundWindow(owner.GetHWND());
    ::SetActiveWindow(owner.GetHWND());
    ASSERT_EQ(owner.GetHWND(), ::GetActiveWindow());
    HWND boxOwner = nullptr;
    BOOL ownerEnabledMeanwhile = TRUE;
    RECT window = {};
    bool timedOut = true;
    EXPECT_EQ(IDOK, RunBox(kText, MB_OK, {[&](HWND box) {
                               boxOwner = ::GetWindow(box, GW_OWNER);
                               ownerEnabledMeanwhile = ::IsWindowEnabled(owner.GetHWND());
                               ::GetWindowRect(box, &window);
                               ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                           }},
                           &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(owner.GetHWND(), boxOwner);
    EXPECT_FALSE(ownerEnabledMeanwhile);
    EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
    RECT ownerRect = {};
    ::GetWindowRect(owner.GetHWND(), &ownerRect);
    EXPECT_NEAR((ownerRect.left + ownerRect.right) / 2, (window.left + window.right) / 2, 1);
    EXPECT_NEAR((ownerRect.top + ownerRect.bottom) / 2, (window.top + window.bottom) / 2, 1);
}

// A box over one of the program's windows is a tool window of it; a box with no owner (stage 1 asks
// before any window exists) is all the program shows, so the taskbar and Alt+Tab must find it. Both
// carry the program's icon.
TEST(MessageBoxDialog, ATaskbarButtonOnlyWithoutAnOwner) {
    struct Case {
        bool owned;
        LONG_PTR present, absent;
    };
    for (const Case& row :
         {Case{false, WS_EX_APPWINDOW, WS_EX_TOOLWINDOW}, Case{true, WS_EX_TOOLWINDOW, WS_EX_APPWINDOW}}) {
        std::unique_ptr<layer_test::TestWindow> owner;
        if (row.owned) {
            owner = std::make_unique<layer_test::TestWindow>(600, 400);
            ::SetForegroundWindow(owner->GetHWND());
            ::SetActiveWindow(owner->GetHWND());
            ASSERT_EQ(owner->GetHWND(), ::GetActiveWindow());
        } else {
            ASSERT_EQ(nullptr, ::GetActiveWindow());
        }
        HWND boxOwner = reinterpret_cast<HWND>(1);
        LONG_PTR exStyle = 0;
        LRESULT bigIcon = 0, smallIcon = 0;
        bool timedOut = true;
        RunBox(kText, MB_YESNO,
               {[&](HWND box) {
                    boxOwner = ::GetWindow(box, GW_OWNER);
                    exStyle = ::GetWindowLongPtrW(box, GWL_EXSTYLE);
                    bigIcon = ::SendMessageW(box, WM_GETICON, ICON_BIG, 0);
                    smallIcon = ::SendMessageW(box, WM_GETICON, ICON_SMALL, 0);
                },
                Close()},
               &timedOut);
        EXPECT_FALSE(timedOut) << row.owned;
        EXPECT_EQ(row.owned, boxOwner != nullptr);
        EXPECT_EQ(row.present, exStyle & row.present) << row.owned;
        EXPECT_EQ(0, exStyle & row.absent) << row.owned;
        EXPECT_NE(0, bigIcon) << row.owned;
        EXPECT_NE(0, smallIcon) << row.owned;
    }
}

// Both buttons are whole pills inside the box: the right one's rounded end is not cut off at the
// edge of its rectangle (its face used to be the main window's wider one, cropped).
TEST(MessageBoxDialog, TheRightButtonIsAWholePillInsideTheBox) {
    layer_test::Pixels picture;
    RunBox(kText, MB_YESNO, {[&](HWND box) { picture = CaptureBox(box); }, Close()});
    ASSERT_EQ(kMessageBoxWidth, picture.width);
    ASSERT_EQ(kMessageBoxHeight, picture.height);
    auto red = [&](POINT p) {
        const DWORD pixel = picture.At(p.x, p.y);
        return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) < 0x70;
    };
    const RECT button = {225, 126, 225 + 118, 126 + 33};
    EXPECT_LE(button.right, kMessageBoxWidth);
    // Its face fills the middle of both ends and leaves all four corners to the box.
    for (POINT inside : {POINT{button.left + 2, 142}, POINT{button.right - 3, 142}, POINT{284, button.top + 2}})
        EXPECT_TRUE(red(inside)) << inside.x << "," << inside.y;
    for (POINT corner :
         {POINT{button.left, button.top}, POINT{button.right - 1, button.top}, POINT{button.left, button.bottom - 1},
          POINT{button.right - 1, button.bottom - 1}, POINT{button.right - 3, button.top + 2}})
        EXPECT_FALSE(red(corner)) << corner.x << "," << corner.y;
}

// Records the class of every window this thread creates while it is installed.
class CreationRecorder {
public:
    CreationRecorder() {
        gRecorder = this;
        hook_ = ::SetWindowsHookExW(WH_CBT, &CreationRecorder::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~CreationRecorder() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        gRecorder = nullptr;
    }
    bool Installed() const { return hook_ != nullptr; }
    int Dialogs() const { return dialogs_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND && gRecorder) {
            wchar_t name[16] = {};
            ::GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16);
            if (std::wstring(name) == L"#32770") ++gRecorder->dialogs_;
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline CreationRecorder* gRecorder = nullptr;
    HHOOK hook_ = nullptr;
    int dialogs_ = 0;
};

TEST(MessageBoxDialog, SuppressedAnswersMinusOneWithoutAWindow) {
    struct Case {
        bool suppressed;
        int expected;
        int dialogs;
    };
    // The unsuppressed row shows that the recorder does see the box.
    for (const Case& row : {Case{true, -1, 0}, Case{false, kMessageBoxClosed, 1}}) {
        SetMessageBoxSuppressed(row.suppressed);
        EXPECT_EQ(row.suppressed, IsMessageBoxSuppressed());
        CreationRecorder recorder;
        ASSERT_TRUE(recorder.Installed());
        bool timedOut = false;
        EXPECT_EQ(row.expected, RunBox(kText, MB_YESNO, {Close()}, &timedOut)) << row.suppressed;
        EXPECT_EQ(row.dialogs, recorder.Dialogs()) << row.suppressed;
        EXPECT_FALSE(timedOut);
    }
    SetMessageBoxSuppressed(false);
}

// Counts the WM_TIMER messages of one window and id that this thread's message loop takes.
class TimerTicks {
public:
    explicit TimerTicks(UINT id) : id_(id) {
        gTicks = this;
        hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &TimerTicks::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~TimerTicks() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        gTicks = nullptr;
    }
    bool Installed() const { return hook_ != nullptr; }
    void Watch(HWND window) { window_ = window; }
    int Count() const { return count_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        // Taken from the queue only: a look without removing it is no tick of its own.
        if (code == HC_ACTION && wParam == PM_REMOVE && gTicks && msg->message == WM_TIMER &&
            msg->hwnd == gTicks->window_ && msg->hwnd && msg->wParam == gTicks->id_)
            ++gTicks->count_;
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline TimerTicks* gTicks = nullptr;
    HHOOK hook_ = nullptr;
    UINT id_;
    HWND window_ = nullptr;
    int count_ = 0;
};

// The timers the box runs for its controls behave as the layered windows' do: a second start of a
// running id keeps its first interval, and one kill stops it.
TEST(MessageBoxDialog, ASecondSetTimerKeepsTheFirstIntervalAndOneKillStopsIt) {
    constexpr UINT kTimer = 77;
    CMessageBox box(kText, MB_OK);
    TimerTicks ticks(kTimer);
    ASSERT_TRUE(ticks.Installed());
    BOOL started = FALSE, startedAgain = FALSE, killed = FALSE, killedAgain = TRUE;
    int ticksWhenKilled = -1, ticksSettled = -1;
    // A step runs per driver tick (10 ms at the least), so idle steps let time pass inside the box.
    auto wait = [](std::vector<BoxDriver::Step>& steps, int driverTicks) {
        for (int i = 0; i < driverTicks; ++i) steps.push_back([](HWND) {});
    };
    std::vector<BoxDriver::Step> steps = {[&](HWND window) {
        ticks.Watch(window);
        started = box.SetTimer(kTimer, 30);
        startedAgain = box.SetTimer(kTimer, 60000);
    }};
    wait(steps, 40);
    steps.push_back([&](HWND) {
        ticksWhenKilled = ticks.Count();
        killed = box.KillTimer(kTimer);
        killedAgain = box.KillTimer(kTimer);
    });
    wait(steps, 2);
    steps.push_back([&](HWND) { ticksSettled = ticks.Count(); });
    wait(steps, 25);
    steps.push_back(Close());
    ::SetCursorPos(0, 0);  // the real pointer stays off the box
    BoxDriver driver(std::move(steps));
    EXPECT_EQ(kMessageBoxClosed, box.DoModal(::GetModuleHandleW(nullptr), kMessageBoxDialogId, nullptr));
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(started);
    EXPECT_TRUE(startedAgain);
    EXPECT_GE(ticksWhenKilled, 5) << "a 60 s interval would not have ticked";
    EXPECT_TRUE(killed);
    EXPECT_FALSE(killedAgain);
    EXPECT_EQ(ticksSettled, ticks.Count()) << "no tick once the kill has settled";
}

TEST(MessageBoxDialog, ADialogThatCannotBeCreatedAnswersMinusOne) {
    CMessageBox box(kText, MB_OK);
    EXPECT_EQ(-1, box.DoModal(::GetModuleHandleW(nullptr), 9999, nullptr));
    EXPECT_EQ(nullptr, box.Handle());
}

}  // namespace

// What a screen reader finds in the box: the text, then the buttons in reading order (left, then
// right), and each button's default action answering the box as its click does.
TEST(MessageBoxAccessibility, ReadersFindTheTextAndButtonsAndPressThemByDefaultAction) {
    base::ScopedCoInitialize com;
    const struct {
        const char* name;
        UINT type;
        std::vector<std::wstring> buttons;
        const wchar_t* press;
        int expected;
    } cases[] = {
        {"ok", MB_OK, {L"确定"}, L"确定", IDOK},
        {"okcancel", MB_OKCANCEL, {L"确定", L"取消"}, L"取消", IDCANCEL},
        {"yesno", MB_YESNO, {L"否", L"是"}, L"否", IDNO},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<access_test::Child> children;
        HRESULT pressed = E_UNEXPECTED;
        bool timedOut = true;
        const int result = RunBox(kText, test.type, {[&](HWND box) {
                                      base::ComPtr<IAccessible> object = access_test::ClientObject(box);
                                      if (!object) return;
                                      children = access_test::ReadChildren(object.Get());
                                      for (const access_test::Child& child : children)
                                          if (child.name == test.press)
                                              pressed = object->accDoDefaultAction(access_test::ChildId(child.id));
                                  }},
                                  &timedOut);
        EXPECT_EQ(pressed, S_OK);
        EXPECT_EQ(result, test.expected);
        EXPECT_FALSE(timedOut);
        ASSERT_EQ(children.size(), test.buttons.size() + 1);
        EXPECT_EQ(children[0].role, ROLE_SYSTEM_STATICTEXT);
        EXPECT_EQ(children[0].name, kText);
        for (size_t i = 0; i < test.buttons.size(); ++i) {
            EXPECT_EQ(children[i + 1].role, ROLE_SYSTEM_PUSHBUTTON);
            EXPECT_EQ(children[i + 1].name, test.buttons[i]);
            EXPECT_EQ(children[i + 1].state & ~STATE_SYSTEM_FOCUSED, STATE_SYSTEM_FOCUSABLE);
        }
    }
}

// The box moved to a monitor of 144 DPI while it waits (WM_DPICHANGED as the system sends it; Wine
// changes no monitor's DPI at run time): it takes the suggested rectangle, its region and picture
// follow (the picture run-at-dpi checks on a 144-DPI screen), and it takes clicks where its buttons
// are drawn.
TEST(MessageBoxDialog, FollowsItsMonitorToADpiOf144) {
    RECT suggested = {}, window = {};
    layer_test::Pixels picture;
    bool cornerCut = false, edgeKept = false;
    auto changeDpi = [&](HWND box) {
        RECT before;
        ::GetWindowRect(box, &before);
        suggested = {before.left - 95, before.top - 46, before.left - 95 + 572, before.top - 46 + 275};
        ::SendMessageW(box, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    };
    auto look = [&](HWND box) {
        ::GetWindowRect(box, &window);
        picture = CaptureBox(box);
        base::UniqueRegion region(::CreateRectRgn(0, 0, 0, 0));
        ::GetWindowRgn(box, region.Get());
        // Corners of 18 pixels: (2, 2), inside a corner of 12, is cut.
        cornerCut = !::PtInRegion(region.Get(), 2, 2) && !::PtInRegion(region.Get(), 0, 0);
        edgeKept = ::PtInRegion(region.Get(), 286, 0) && ::PtInRegion(region.Get(), 571, 137);
    };
    // The left button's logical centre is background now; the right button ("是") is (338, 189)-(515, 239).
    bool timedOut = true;
    const int result =
        RunBox(kText, MB_YESNO, {changeDpi, look, Click(kLeftButtonCentre), Click(POINT{510, 235})}, &timedOut);
    EXPECT_EQ(result, IDYES);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(::EqualRect(&window, &suggested));
    EXPECT_TRUE(cornerCut);
    EXPECT_TRUE(edgeKept);
    EXPECT_EQ(picture.width, 572);
    EXPECT_EQ("", layer_test::CompareWithGolden(picture, "message_box_yesno_144"));
}
