// The main window opens centred on the user's monitor, inside its work area (the display here has
// one monitor, the primary one).
#include <gtest/gtest.h>

#include "ui/windows/MainWnd.h"
#include "ui/windows/tests/WindowTestSupport.h"

namespace {

using namespace windows_test;

TEST(MainWindowPlacement, OpensCentredInsideThePrimaryMonitorsWorkArea) {
    ScopedCommandLine commandLine{L"/READYUNINSTALL"};
    FakeTask task;
    CMainWnd window(&task);
    ASSERT_NE(window.CreateMainWindow(), nullptr);
    RECT rect;
    ASSERT_TRUE(::GetWindowRect(window.GetHWND(), &rect));
    EXPECT_EQ(rect.right - rect.left, CMainWnd::kWidth);
    EXPECT_EQ(rect.bottom - rect.top, CMainWnd::kHeight);
    EXPECT_EQ(CentringFault(window.GetHWND()), "");

    // Wherever it was moved, centring brings it back.
    const RECT work = PrimaryWorkArea();
    ::SetWindowPos(window.GetHWND(), nullptr, work.right - 20, work.bottom - 20, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_NE(CentringFault(window.GetHWND()), "") << "the check sees a window moved to the corner";
    EXPECT_TRUE(window.CenterWindow());
    RECT again;
    ::GetWindowRect(window.GetHWND(), &again);
    EXPECT_EQ(again.left, rect.left);
    EXPECT_EQ(again.top, rect.top);
}

}  // namespace
