// The main window as a screen reader meets it: the children of each page read through oleacc, an
// uninstall run by default actions alone, the events readers follow, and an object that outlives
// its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <thread>

#include "base/Owners.h"
#include "base/Text.h"
#include "ui/layer/LayerAccessible.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/tests/AccessibleTestSupport.h"
#include "ui/windows/tests/WindowTestSupport.h"

using namespace windows_test;
using access_test::Child;
using access_test::ChildId;

namespace {

constexpr LONG kFocusable = STATE_SYSTEM_FOCUSABLE;
constexpr LONG kFocused = STATE_SYSTEM_FOCUSED;
constexpr LONG kReadOnly = STATE_SYSTEM_READONLY;

struct Expected {
    LONG role;
    const wchar_t* name;
    LONG state;
    const wchar_t* value;
};

// The win events of one window's client area, as an out-of-context hook in this process sees them.
class EventLog {
public:
    explicit EventLog(HWND hwnd) : hwnd_(hwnd) {
        current_ = this;
        hook_ = ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &EventLog::Proc, ::GetCurrentProcessId(), 0,
                                  WINEVENT_OUTOFCONTEXT);
    }
    ~EventLog() {
        if (hook_) ::UnhookWinEvent(hook_);
        current_ = nullptr;
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    bool Hooked() const { return hook_ != nullptr; }
    int Count(DWORD event, LONG child) const {
        int count = 0;
        for (const auto& seen : events_) count += seen.first == event && seen.second == child;
        return count;
    }
    void Clear() { events_.clear(); }

private:
    static void CALLBACK Proc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
        if (current_ && hwnd == current_->hwnd_ && object == OBJID_CLIENT) current_->events_.emplace_back(event, child);
    }

    static EventLog* current_;
    HWND hwnd_;
    HWINEVENTHOOK hook_ = nullptr;
    std::vector<std::pair<DWORD, LONG>> events_;
};
EventLog* EventLog::current_ = nullptr;

class MainWindowAccessibility : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(window.CreateMainWindow(), nullptr); }
    HWND Hwnd() { return window.GetHWND(); }
    void Settle() {
        PumpUntilQuit(500, [] { return !::GetQueueStatus(QS_ALLINPUT); });
    }

    base::ScopedCoInitialize com;
    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    FakeTask task;
    CMainWnd window{&task};
};

// Windows of their own, one per page.
class MainWindowPages : public testing::Test {
protected:
    base::ScopedCoInitialize com;
    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
};

// Every page lists its shown controls in reading order, with the close and minimise buttons named
// although they show no text; the decorative background is left out.
TEST_F(MainWindowPages, EachListsItsShownControlsWithRoleNameStateAndValue) {
    const Expected minimise = {ROLE_SYSTEM_PUSHBUTTON, L"最小化", kFocusable, L""};
    const Expected close = {ROLE_SYSTEM_PUSHBUTTON, L"关闭", kFocusable, L""};
    const Expected animation = {ROLE_SYSTEM_GRAPHIC, L"", 0, L""};
    const struct {
        Page page;
        std::vector<Expected> children;
    } cases[] = {
        {Page::kStart,
         {minimise,
          close,
          animation,
          {ROLE_SYSTEM_PUSHBUTTON, L"立即卸载", kFocusable | kFocused, L""},
          {ROLE_SYSTEM_CHECKBUTTON, L"保留壁纸数据", kFocusable | STATE_SYSTEM_CHECKED, L""}}},
        {Page::kProgress,
         {minimise,
          close,
          animation,
          {ROLE_SYSTEM_STATICTEXT, L"57%", kReadOnly, L""},
          {ROLE_SYSTEM_PROGRESSBAR, L"", kReadOnly, L"57%"},
          {ROLE_SYSTEM_STATICTEXT, L"正在卸载.. ", kReadOnly, L""}}},
        {Page::kFinish,
         {minimise,
          close,
          animation,
          {ROLE_SYSTEM_STATICTEXT, L"期待下次再会~", kReadOnly, L""},
          {ROLE_SYSTEM_PUSHBUTTON, L"卸载完成", kFocusable | kFocused, L""}}},
    };
    for (const auto& test : cases) {
        FakeTask task;
        CMainWnd pageWindow{&task};
        ASSERT_NE(pageWindow.CreateMainWindow(), nullptr);
        ASSERT_TRUE(DriveToPage(pageWindow, task, test.page));
        ::SetFocus(pageWindow.GetHWND());
        base::ComPtr<IAccessible> object = access_test::ClientObject(pageWindow.GetHWND());
        ASSERT_TRUE(object);
        const std::vector<Child> children = access_test::ReadChildren(object.Get());
        ASSERT_EQ(children.size(), test.children.size()) << "page " << static_cast<int>(test.page);
        for (size_t i = 0; i < children.size(); ++i) {
            const Expected& expected = test.children[i];
            SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(test.page) << ", child " << i);
            EXPECT_GT(children[i].id, 0);
            EXPECT_EQ(children[i].role, expected.role);
            EXPECT_EQ(children[i].name, expected.name);
            EXPECT_EQ(children[i].state, expected.state);
            EXPECT_EQ(children[i].value, expected.value);
        }
        pageWindow.DestroyWindow();
    }
}

// A child's location is its place on the screen, and a hit test there answers the child.
TEST_F(MainWindowAccessibility, LocationIsTheControlsScreenRectangleAndHitTestFindsIt) {
    base::ComPtr<IAccessible> object = access_test::ClientObject(Hwnd());
    ASSERT_TRUE(object);
    const std::vector<Child> children = access_test::ReadChildren(object.Get());
    const Child* button = access_test::FindChild(children, ROLE_SYSTEM_PUSHBUTTON, L"立即卸载");
    ASSERT_NE(button, nullptr);
    POINT origin = {0, 0};
    ::ClientToScreen(Hwnd(), &origin);
    const RECT expected = {origin.x + 141, origin.y + 333, origin.x + 141 + 157, origin.y + 333 + 45};
    EXPECT_TRUE(::EqualRect(&button->location, &expected));
    VARIANT hit;
    ::VariantInit(&hit);
    ASSERT_EQ(object->accHitTest(expected.left + 10, expected.top + 10, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    EXPECT_EQ(hit.lVal, button->id);
}

// A reader alone uninstalls: the check box's default action unchecks it, "立即卸载"'s starts the
// uninstall, the bar's value follows the engine, and "卸载完成"'s closes the window. The object a
// reader still holds then answers that it is disconnected.
TEST_F(MainWindowAccessibility, DefaultActionsAloneUninstallAsTheClicksDo) {
    base::ComPtr<IAccessible> object = access_test::ClientObject(Hwnd());
    ASSERT_TRUE(object);
    std::vector<Child> children = access_test::ReadChildren(object.Get());
    const Child* keepData = access_test::FindChild(children, ROLE_SYSTEM_CHECKBUTTON, L"保留壁纸数据");
    const Child* uninstall = access_test::FindChild(children, ROLE_SYSTEM_PUSHBUTTON, L"立即卸载");
    ASSERT_NE(keepData, nullptr);
    ASSERT_NE(uninstall, nullptr);
    const LONG keepDataId = keepData->id;
    const LONG uninstallId = uninstall->id;

    base::UniqueBstr action;
    ASSERT_EQ(object->get_accDefaultAction(ChildId(uninstallId), reinterpret_cast<BSTR*>(&action)), S_OK);
    EXPECT_STREQ(action.Get(), L"按下");

    ASSERT_EQ(object->accDoDefaultAction(ChildId(keepDataId)), S_OK);
    Settle();
    EXPECT_EQ(window.KeepDataCheckBox()->GetCheck(), 0);
    EXPECT_TRUE(window.StartPage()->IsVisible()) << "the check box starts nothing";

    ASSERT_EQ(object->accDoDefaultAction(ChildId(uninstallId)), S_OK);
    PumpUntilQuit(2000, [&] { return task.Callback() != nullptr; });
    ASSERT_NE(task.Callback(), nullptr);
    EXPECT_TRUE(window.ProgressPage()->IsVisible());
    // The hidden button is still known by its id, but invisible and inert.
    VARIANT state;
    ::VariantInit(&state);
    ASSERT_EQ(object->get_accState(ChildId(uninstallId), &state), S_OK);
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_INVISIBLE);
    EXPECT_EQ(object->accDoDefaultAction(ChildId(uninstallId)), E_FAIL);

    task.Callback()->OnUninstallStart();
    task.Callback()->OnProgress(30);
    Settle();
    children = access_test::ReadChildren(object.Get());
    const auto bar = std::find_if(children.begin(), children.end(),
                                  [](const Child& child) { return child.role == ROLE_SYSTEM_PROGRESSBAR; });
    ASSERT_NE(bar, children.end());
    EXPECT_EQ(bar->value, L"30%");

    task.Callback()->OnUninstallEnd();
    std::thread([&] { task.Callback()->OnRealInstallEnd(); }).join();
    ASSERT_TRUE(window.FinishPage()->IsVisible());
    children = access_test::ReadChildren(object.Get());
    const Child* finished = access_test::FindChild(children, ROLE_SYSTEM_PUSHBUTTON, L"卸载完成");
    ASSERT_NE(finished, nullptr);
    ASSERT_EQ(object->accDoDefaultAction(ChildId(finished->id)), S_OK);
    EXPECT_TRUE(PumpUntilQuit(3000));
    EXPECT_EQ(window.GetHWND(), nullptr);
    EXPECT_EQ(task.Calls(), (std::vector<std::string>{"remove=1", "start", "detach"}));

    LONG count = 0;
    EXPECT_EQ(object->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(object->accDoDefaultAction(ChildId(finished->id)), CO_E_OBJNOTCONNECTED);
}

// The keys a reader announces for the buttons are named as the system names them: Enter for the
// page's default button, Esc for the close button, no key for the rest.
TEST_F(MainWindowAccessibility, ShortcutsAreTheSystemsKeyNames) {
    base::ComPtr<IAccessible> object = access_test::ClientObject(Hwnd());
    ASSERT_TRUE(object);
    const std::vector<Child> children = access_test::ReadChildren(object.Get());
    const struct {
        LONG role;
        const wchar_t* name;
        UINT key;  // 0: none
    } cases[] = {
        {ROLE_SYSTEM_PUSHBUTTON, L"立即卸载", VK_RETURN},
        {ROLE_SYSTEM_PUSHBUTTON, L"关闭", VK_ESCAPE},
        {ROLE_SYSTEM_PUSHBUTTON, L"最小化", 0},
        {ROLE_SYSTEM_CHECKBUTTON, L"保留壁纸数据", 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "key " << test.key);
        const Child* child = access_test::FindChild(children, test.role, test.name);
        ASSERT_NE(child, nullptr);
        base::UniqueBstr shortcut;
        const HRESULT hr = object->get_accKeyboardShortcut(ChildId(child->id), reinterpret_cast<BSTR*>(&shortcut));
        if (!test.key) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(shortcut.Get(), nullptr);
            continue;
        }
        wchar_t system[64] = {};
        ASSERT_GT(::GetKeyNameTextW(static_cast<LONG>(::MapVirtualKeyW(test.key, MAPVK_VK_TO_VSC) << 16), system, 64),
                  0);
        ASSERT_EQ(hr, S_OK);
        EXPECT_STREQ(shortcut.Get(), system);
    }
}

// The events readers follow: the focus moving, the check box changing, the page changing, and the
// bar's value once per percent shown.
TEST_F(MainWindowAccessibility, RaisesTheEventsReadersFollow) {
    EventLog events(Hwnd());
    ASSERT_TRUE(events.Hooked());
    Settle();
    ::SetFocus(Hwnd());
    const LONG keepData = window.KeepDataCheckBox()->GetID();
    const LONG bar = window.ProgressBar()->GetID();
    const struct {
        const char* step;
        std::function<void()> act;
        DWORD event;
        LONG child;
        int times;
    } cases[] = {
        {"Tab", [&] { PostKey(Hwnd(), VK_TAB); }, EVENT_OBJECT_FOCUS, keepData, 1},
        {"Space", [&] { PostKey(Hwnd(), VK_SPACE); }, EVENT_OBJECT_STATECHANGE, keepData, 1},
        {"Enter", [&] { PostKey(Hwnd(), VK_RETURN); }, EVENT_OBJECT_REORDER, CHILDID_SELF, 2},
        {"progress",
         [&] {
             task.Callback()->OnUninstallStart();
             task.Callback()->OnProgress(30);
             task.Callback()->OnProgress(30);
         },
         EVENT_OBJECT_VALUECHANGE, bar, 1},
    };
    for (const auto& test : cases) {
        events.Clear();
        test.act();
        Settle();
        EXPECT_EQ(events.Count(test.event, test.child), test.times) << test.step;
    }
}

// A keyboard layout in another language: the name says which scan code it was asked for.
int WINAPI LocalizedKeyName(LONG keyData, LPWSTR name, int size) {
    return std::swprintf(name, static_cast<size_t>(size), L"键%02lX", (keyData >> 16) & 0xff);
}

// A system that names no key.
int WINAPI NoKeyName(LONG, LPWSTR name, int size) {
    if (size > 0) name[0] = L'\0';
    return 0;
}

// A key's name is the one the system gives for its scan code, in whatever language that is, and the
// fixed English name only when the system gives none.
TEST(AccessibleKeyName, IsTheSystemsNameForTheScanCodeWithEnglishAsFallback) {
    const struct {
        UINT key;
        const wchar_t* fallback;
    } keys[] = {{VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"}};
    for (const auto& key : keys) {
        SCOPED_TRACE(base::WideToUtf8(key.fallback));
        const UINT scanCode = ::MapVirtualKeyW(key.key, MAPVK_VK_TO_VSC);
        ASSERT_NE(scanCode, 0u);
        wchar_t system[64] = {};
        ASSERT_GT(::GetKeyNameTextW(static_cast<LONG>(scanCode << 16), system, 64), 0);
        EXPECT_EQ(layer::KeyName(key.key, key.fallback), system);
        wchar_t localized[16];
        std::swprintf(localized, 16, L"键%02X", scanCode);
        EXPECT_EQ(layer::KeyName(key.key, key.fallback, &LocalizedKeyName), localized);
        EXPECT_EQ(layer::KeyName(key.key, key.fallback, &NoKeyName), key.fallback);
    }
}

}  // namespace
