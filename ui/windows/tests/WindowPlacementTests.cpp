// The main window opens centred on the user's monitor, inside its work area (the display here has
// one monitor, the primary one).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/runmode/CommandParser.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/tests/WindowTestSupport.h"

namespace {

RECT PrimaryWorkArea() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    const POINT origin = {0, 0};
    ::GetMonitorInfoW(::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// The run mode of an interactive run, for the scope of the owner.
class InteractiveRun {
public:
    InteractiveRun() { CCommandParser::Instance()->Parse(L"/READYUNINSTALL"); }
    ~InteractiveRun() { CCommandParser::Instance()->Parse(L""); }
    InteractiveRun(const InteractiveRun&) = delete;
    InteractiveRun& operator=(const InteractiveRun&) = delete;
};

TEST(MainWindowPlacement, OpensCentredInsideThePrimaryMonitorsWorkArea) {
    InteractiveRun run;
    windows_test::FakeTask task;
    CMainWnd window(&task);
    ASSERT_NE(window.CreateMainWindow(), nullptr);
    RECT rect;
    ASSERT_TRUE(::GetWindowRect(window.GetHWND(), &rect));
    const RECT work = PrimaryWorkArea();
    EXPECT_EQ(rect.right - rect.left, CMainWnd::kWidth);
    EXPECT_EQ(rect.bottom - rect.top, CMainWnd::kHeight);
    EXPECT_GE(rect.left, work.left);
    EXPECT_GE(rect.top, work.top);
    EXPECT_LE(rect.right, work.right);
    EXPECT_LE(rect.bottom, work.bottom);
    // Centred: the same margin on both sides, give or take the odd pixel.
    EXPECT_LE(std::abs((rect.left - work.left) - (work.right - rect.right)), 1);
    EXPECT_LE(std::abs((rect.top - work.top) - (work.bottom - rect.bottom)), 1);

    // Wherever it was moved, centring brings it back.
    ::SetWindowPos(window.GetHWND(), nullptr, work.right - 20, work.bottom - 20, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(window.CenterWindow());
    RECT again;
    ::GetWindowRect(window.GetHWND(), &again);
    EXPECT_EQ(again.left, rect.left);
    EXPECT_EQ(again.top, rect.top);
}

}  // namespace
