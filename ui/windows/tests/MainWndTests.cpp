// The main window driven as a user drives it: clicks posted at the controls' centres, the engine's
// callbacks from a recording task object, the three pages against golden images, closing on each
// page, a second instance's bring-to-front message, restoring, and the silent run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/runmode/InstanceMutex.h"
#include "base/GdiOwners.h"
#include "base/Owners.h"
#include "base/ProductConstants.h"
#include "base/Text.h"
#include "base/WindowMessages.h"
#include "ui/layer/tests/LayerTestSupport.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/tests/WindowTestSupport.h"

using namespace windows_test;

namespace {

// Centres of the controls the tests click, in client coordinates.
constexpr POINT kUninstallNowCentre = {141 + 157 / 2, 333 + 45 / 2};
constexpr POINT kKeepDataCentre = {47 + 8, 433 + 8};
constexpr POINT kCloseCentre = {378 + 10, 36 + 9};
constexpr POINT kMinimizeCentre = {338 + 10, 36 + 9};
constexpr POINT kFinishedCentre = {151 + 157 / 2, 354 + 45 / 2};

std::wstring TextOf(layer::ILayerControl* control) {
    std::wstring text;
    control->GetText(&text);
    return text;
}

// Whether a process holds the single-instance mutex.
bool SingleInstanceGuardHeld() {
    base::UniqueHandle probe(::CreateMutexW(nullptr, FALSE, kSingleInstanceMutex));
    return probe && ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// A main window that counts its compositions.
class CountingMainWnd : public CMainWnd {
public:
    explicit CountingMainWnd(IUninstallTask* task) : CMainWnd(task) {}
    void DrawAfterControls(HDC, RECT) override { ++compositions; }
    int compositions = 0;
};

class MainWindow : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(window.CreateMainWindow(), nullptr); }
    HWND Hwnd() { return window.GetHWND(); }
    void Click(POINT at) { ClickAt(Hwnd(), at.x, at.y); }
    bool Visible(layer::ILayerControl* page) { return page->IsVisible() != 0; }

    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    FakeTask task;
    CountingMainWnd window{&task};
};

TEST_F(MainWindow, IsTheNamedLayeredPopupOfItsSizeShowingTheStartPage) {
    EXPECT_EQ(::FindWindowW(kMainWindowClass, nullptr), Hwnd());
    const LONG_PTR style = ::GetWindowLongPtrW(Hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_TRUE(::GetWindowLongPtrW(Hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(::GetParent(Hwnd()), nullptr);
    RECT rect;
    ::GetWindowRect(Hwnd(), &rect);
    EXPECT_EQ(rect.right - rect.left, 450);
    EXPECT_EQ(rect.bottom - rect.top, 491);
    EXPECT_TRUE(::IsWindowVisible(Hwnd()));
    EXPECT_TRUE(Visible(window.StartPage()));
    EXPECT_FALSE(Visible(window.ProgressPage()));
    EXPECT_FALSE(Visible(window.FinishPage()));
    EXPECT_TRUE(window.StartAnimation()->IsRunning());
    EXPECT_FALSE(window.ProgressAnimation()->IsRunning());
    EXPECT_EQ(window.KeepDataCheckBox()->GetCheck(), 1);
    EXPECT_EQ(TextOf(window.PercentLabel()), L"0%");
    EXPECT_TRUE(task.Calls().empty());
}

// The taskbar and Alt+Tab name the window by its title and show its class's icons (the window
// draws neither itself).
TEST_F(MainWindow, IsNamedAndShowsTheProgramIconInTheTaskbar) {
    wchar_t title[64] = {};
    ::GetWindowTextW(Hwnd(), title, 64);
    EXPECT_STREQ(L"卸载Vorlix动态壁纸", title);
    const struct {
        int index;
        int metric;
    } icons[] = {{GCLP_HICON, SM_CXICON}, {GCLP_HICONSM, SM_CXSMICON}};
    for (const auto& row : icons) {
        auto icon = reinterpret_cast<HICON>(::GetClassLongPtrW(Hwnd(), row.index));
        ASSERT_NE(nullptr, icon) << row.index;
        ICONINFO info = {};
        ASSERT_TRUE(::GetIconInfo(icon, &info)) << row.index;
        base::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap = {};
        ASSERT_TRUE(color && ::GetObjectW(color.Get(), sizeof(bitmap), &bitmap)) << row.index;
        EXPECT_EQ(::GetSystemMetrics(row.metric), bitmap.bmWidth) << row.index;
    }
}

TEST_F(MainWindow, PagesMatchTheirGoldenImages) {
    const struct {
        Page page;
        const char* golden;
    } cases[] = {{Page::kStart, "main_start"}, {Page::kProgress, "main_progress"}, {Page::kFinish, "main_finish"}};
    for (const auto& c : cases) {
        FakeTask pageTask;
        CMainWnd pageWindow(&pageTask);
        ASSERT_NE(pageWindow.CreateMainWindow(), nullptr);
        ASSERT_TRUE(DriveToPage(pageWindow, pageTask, c.page)) << c.golden;
        EXPECT_EQ(layer_test::CompareWithGolden(layer_test::SurfacePixels(pageWindow), c.golden), "");
    }
}

TEST_F(MainWindow, TheKeepDataChoiceDecidesWhetherTheUserDataGoes) {
    const struct {
        bool uncheck;
        const char* expected;
    } cases[] = {{true, "remove=1"}, {false, "remove=0"}};
    for (const auto& c : cases) {
        FakeTask caseTask;
        CMainWnd caseWindow(&caseTask);
        ASSERT_NE(caseWindow.CreateMainWindow(), nullptr);
        if (c.uncheck) ClickAt(caseWindow.GetHWND(), kKeepDataCentre.x, kKeepDataCentre.y);
        ClickAt(caseWindow.GetHWND(), kUninstallNowCentre.x, kUninstallNowCentre.y);
        PumpUntilQuit(2000, [&] { return caseTask.Calls().size() >= 2; });
        EXPECT_EQ(caseTask.Calls(), (std::vector<std::string>{c.expected, "start"})) << c.uncheck;
        EXPECT_EQ(caseWindow.KeepDataCheckBox()->GetCheck(), c.uncheck ? 0 : 1);
        EXPECT_FALSE(caseWindow.StartPage()->IsVisible());
        EXPECT_TRUE(caseWindow.ProgressPage()->IsVisible());
        EXPECT_FALSE(caseWindow.FinishPage()->IsVisible());
        EXPECT_TRUE(caseWindow.ProgressAnimation()->IsRunning());
    }
}

TEST_F(MainWindow, TheEnginesProgressShowsAtMostNinetyNinePercent) {
    ::SendMessageW(Hwnd(), WM_COMMAND, kCmdUninstallNow, 0);
    ASSERT_NE(task.Callback(), nullptr);
    const struct {
        int percent;
        const wchar_t* text;
        unsigned long long position;
    } cases[] = {{0, L"0%", 0}, {57, L"57%", 57}, {99, L"99%", 99}, {100, L"99%", 99}, {250, L"99%", 99}};
    for (const auto& c : cases) {
        task.Callback()->OnProgress(c.percent);
        EXPECT_EQ(TextOf(window.PercentLabel()), c.text) << c.percent;
        EXPECT_EQ(window.ProgressBar()->GetPos(), c.position) << c.percent;
    }
    // A negative wParam is a huge unsigned one.
    ::SendMessageW(Hwnd(), WM_UNINST_PROGRESS, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(TextOf(window.PercentLabel()), L"99%");
    EXPECT_TRUE(window.ProgressPage()->IsVisible());
}

TEST_F(MainWindow, TheEndShowsTheFinishPageAndItsButtonCloses) {
    Click(kUninstallNowCentre);
    PumpUntilQuit(2000, [&] { return task.Callback() != nullptr; });
    ASSERT_NE(task.Callback(), nullptr);
    task.Callback()->OnUninstallStart();
    task.Callback()->OnProgress(80);
    task.Callback()->OnUninstallEnd();
    EXPECT_FALSE(window.StartPage()->IsVisible());
    EXPECT_FALSE(window.ProgressPage()->IsVisible());
    EXPECT_TRUE(window.FinishPage()->IsVisible());
    EXPECT_FALSE(window.ProgressAnimation()->IsRunning());
    EXPECT_TRUE(window.FinishAnimation()->IsRunning());
    EXPECT_EQ(window.ProgressController().IsFinished(), 1);

    // The engine's last callback comes on its worker thread.
    std::thread([&] { task.Callback()->OnRealInstallEnd(); }).join();
    Click(kFinishedCentre);
    EXPECT_TRUE(PumpUntilQuit(3000));
    EXPECT_EQ(window.GetHWND(), nullptr);
    EXPECT_EQ(task.Calls(), (std::vector<std::string>{"remove=0", "start", "detach"}));
}

TEST_F(MainWindow, CloseOnTheStartPageEndsWithoutUninstalling) {
    const struct {
        const char* how;
        std::function<void(HWND)> close;
    } cases[] = {
        {"close button", [](HWND hwnd) { ClickAt(hwnd, kCloseCentre.x, kCloseCentre.y); }},
        {"WM_CLOSE", [](HWND hwnd) { ::PostMessageW(hwnd, WM_CLOSE, 0, 0); }},
        {"Esc", [](HWND hwnd) { PostKey(hwnd, VK_ESCAPE); }},
        // Alt+F4 as the keyboard delivers it: the default handling turns it into SC_CLOSE.
        {"Alt+F4",
         [](HWND hwnd) {
             ::PostMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 0x20000001);
             ::PostMessageW(hwnd, WM_SYSKEYUP, VK_F4, 0xE0000001);
         }},
    };
    for (const auto& c : cases) {
        FakeTask caseTask;
        CMainWnd caseWindow(&caseTask);
        ASSERT_NE(caseWindow.CreateMainWindow(), nullptr);
        c.close(caseWindow.GetHWND());
        EXPECT_TRUE(PumpUntilQuit(3000)) << c.how;
        EXPECT_EQ(caseWindow.GetHWND(), nullptr) << c.how;
        EXPECT_EQ(caseTask.Calls(), std::vector<std::string>{"detach"}) << c.how;
    }
}

// The keyboard alone does what the clicks do: Tab from "立即卸载" (the start page's default) to the
// check box, Space unchecks it, Enter starts the uninstall; on the finish page Enter is "卸载完成".
TEST_F(MainWindow, TheKeyboardAloneUninstallsAsTheClicksDo) {
    auto keys = [&](std::initializer_list<WPARAM> list) {
        for (WPARAM key : list) PostKey(Hwnd(), key);
        PumpUntilQuit(500, [] { return !::GetQueueStatus(QS_ALLINPUT); });
    };
    keys({VK_TAB, VK_SPACE});
    EXPECT_EQ(window.KeepDataCheckBox()->GetCheck(), 0);
    EXPECT_TRUE(window.StartPage()->IsVisible()) << "Space on the check box starts nothing";
    keys({VK_RETURN});
    PumpUntilQuit(2000, [&] { return task.Callback() != nullptr; });
    ASSERT_NE(task.Callback(), nullptr);
    EXPECT_TRUE(window.ProgressPage()->IsVisible());
    keys({VK_RETURN, VK_SPACE});  // the progress page has no default button
    EXPECT_TRUE(window.ProgressPage()->IsVisible());

    task.Callback()->OnUninstallStart();
    task.Callback()->OnUninstallEnd();
    std::thread([&] { task.Callback()->OnRealInstallEnd(); }).join();
    ASSERT_TRUE(window.FinishPage()->IsVisible());
    PostKey(Hwnd(), VK_RETURN);
    EXPECT_TRUE(PumpUntilQuit(3000));
    EXPECT_EQ(window.GetHWND(), nullptr);
    EXPECT_EQ(task.Calls(), (std::vector<std::string>{"remove=1", "start", "detach"}));
}

// The engine as it really reports: progress and end sent to the UI thread from a worker, the last
// callback on the worker. The end waits until the test releases it.
TEST_F(MainWindow, CloseDuringTheUninstallHidesAtOnceAndEndsOnlyAfterTheEngine) {
    UiCaller ui;
    base::UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> guardReleasedWhileRunning{false}, hiddenWhileRunning{false}, quitBeforeEnd{false},
        workerDone{false};
    ASSERT_TRUE(InstanceMutex().CheckSingleInstance());
    std::thread worker;
    task.onStart = [&](IUninstallCallback* callback) {
        worker = std::thread([&, callback] {
            ui.Call([&] {
                callback->OnUninstallStart();
                callback->OnProgress(30);
            });
            ::WaitForSingleObject(release.Get(), 20000);
            task.Record("engine ends");
            ui.Call([&] { callback->OnUninstallEnd(); });
            callback->OnRealInstallEnd();
            workerDone = true;
        });
    };
    Click(kUninstallNowCentre);
    PumpUntilQuit(2000, [&] { return task.Callback() != nullptr; });
    ASSERT_NE(task.Callback(), nullptr);
    PumpUntilQuit(2000, [&] { return TextOf(window.PercentLabel()) == L"30%"; });
    EXPECT_EQ(TextOf(window.PercentLabel()), L"30%");

    Click(kCloseCentre);
    // The close handler waits inside this pump; the worker is released from another thread.
    std::thread releaser([&] {
        // The close handler hides the window and gives up the single-instance guard before it waits.
        for (int i = 0; i < 500 && SingleInstanceGuardHeld(); ++i) ::Sleep(20);
        guardReleasedWhileRunning = !SingleInstanceGuardHeld();
        hiddenWhileRunning = !::IsWindowVisible(Hwnd());
        ::Sleep(500);  // time enough to end, had the window not waited
        quitBeforeEnd = task.Calls().back() == "detach";
        ::SetEvent(release.Get());
    });
    EXPECT_TRUE(PumpUntilQuit(10000));
    releaser.join();
    PumpUntilQuit(10000, [&] { return workerDone.load(); });  // serves the worker's last calls, if any
    worker.join();
    EXPECT_TRUE(guardReleasedWhileRunning);
    EXPECT_TRUE(hiddenWhileRunning);
    EXPECT_FALSE(quitBeforeEnd);
    EXPECT_EQ(task.Calls(), (std::vector<std::string>{"remove=0", "start", "engine ends", "detach"}));
    EXPECT_EQ(window.GetHWND(), nullptr);
}

TEST_F(MainWindow, ASecondInstanceRestoresTheMinimisedWindowAndBringsItForward) {
    Click(kMinimizeCentre);
    PumpUntilQuit(1000, [&] { return ::IsIconic(Hwnd()) != FALSE; });
    ASSERT_TRUE(::IsIconic(Hwnd()));
    // Another window takes the foreground meanwhile.
    base::UniqueWindow other(::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                               nullptr, nullptr, nullptr));
    ::SetForegroundWindow(other.Get());
    PumpUntilQuit(100);
    ::PostMessageW(Hwnd(), WM_UNINST_BRING_TO_FRONT, 0, 0);
    PumpUntilQuit(1000, [&] { return !::IsIconic(Hwnd()) && ::GetForegroundWindow() == Hwnd(); });
    EXPECT_FALSE(::IsIconic(Hwnd()));
    EXPECT_TRUE(::IsWindowVisible(Hwnd()));
    EXPECT_EQ(::GetForegroundWindow(), Hwnd());
}

TEST_F(MainWindow, RestoringRedrawsTheWholeWindow) {
    // Quiet first: the start animation has ended and nothing is queued.
    PumpUntilQuit(5000, [&] { return !window.StartAnimation()->IsRunning(); });
    ::ShowWindow(Hwnd(), SW_MINIMIZE);
    PumpUntilQuit(300);
    const int before = window.compositions;
    ::SendMessageW(Hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpUntilQuit(1000, [&] { return window.compositions > before; });
    EXPECT_GT(window.compositions, before);
    EXPECT_FALSE(::IsIconic(Hwnd()));
}

// The silent run through RunMainWindow itself: no window is shown, the relay starts the uninstall
// without a keep-data choice, and the loop ends after the engine's last callback.
TEST(SilentMainWindow, StartsByItselfStaysHiddenAndEndsAfterTheEngine) {
    ScopedCommandLine commandLine(L"/READYUNINSTALL /S");
    FakeTask task;
    UiCaller ui;
    std::atomic<int> shown{0}, progressWindows{0};
    std::thread worker;
    const DWORD uiThread = ::GetCurrentThreadId();
    task.onStart = [&](IUninstallCallback* callback) {
        worker = std::thread([&, callback] {
            auto look = [&] {
                HWND main = ::FindWindowW(kMainWindowClass, nullptr);
                if (!main || ::IsWindowVisible(main)) ++shown;
                if (::FindWindowW(kProgressWindowClass, nullptr)) ++progressWindows;
            };
            ui.Call([&] { callback->OnUninstallStart(); });
            look();
            ui.Call([&] { callback->OnProgress(50); });
            ui.Call([&] { callback->OnUninstallEnd(); });
            look();
            ::Sleep(200);  // the window must wait for the last callback
            task.Record("engine ends");
            callback->OnRealInstallEnd();
        });
    };
    // A loop that never ends would hang the test: end it from outside after a generous time.
    std::atomic<bool> finished{false}, watchdogFired{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !finished; ++i) ::Sleep(50);
        if (!finished) {
            watchdogFired = true;
            ::PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
        }
    });
    RunMainWindow(::GetModuleHandleW(nullptr), &task);
    finished = true;
    watchdog.join();
    if (worker.joinable()) worker.join();
    EXPECT_FALSE(watchdogFired);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(progressWindows, 0);
    EXPECT_EQ(task.Calls(), (std::vector<std::string>{"start", "engine ends", "detach"}));
    EXPECT_EQ(::FindWindowW(kMainWindowClass, nullptr), nullptr);
}

}  // namespace
