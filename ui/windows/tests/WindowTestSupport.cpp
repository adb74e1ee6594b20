/*
 * Supplies the window tests with a fake uninstall task, a message-only window that runs functions
 * on its own thread, a message pump, input posting, and placement and page-driving checks.
 * FakeTask keeps its call log and callback under one mutex, because window code and engine
 * callbacks may reach it from different threads. DriveToPage depends on StartUninstall storing the
 * callback. It sends the uninstall command, then plays the engine's part by calling that callback
 * directly, pumping messages while the start and finish animations run out.
 */
#include "ui/windows/tests/WindowTestSupport.h"

#include <cstdio>
#include <cstdlib>

namespace windows_test {

namespace {
constexpr wchar_t kCallerClass[] = L"UninstTestUiCaller";
// Lies in the WM_APP range, clear of system messages; Proc reads this message's lParam as a
// pointer to a std::function.
constexpr UINT kRunFunction = WM_APP + 1;
}  // namespace

void FakeTask::StartUninstall(IUninstallCallback* callback) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The callback is stored before onStart runs, so onStart and any other thread already see
        // it through Callback().
        callback_ = callback;
    }
    Record("start");
    if (onStart) onStart(callback);
}

void FakeTask::Record(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
}

std::vector<std::string> FakeTask::Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

IUninstallCallback* FakeTask::Callback() {
    std::lock_guard<std::mutex> guard(lock_);
    return callback_;
}

UiCaller::UiCaller() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &UiCaller::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kCallerClass;
    ::RegisterClassW(&wc);  // fails harmlessly when already registered
    hwnd_ = ::CreateWindowExW(0, kCallerClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

UiCaller::~UiCaller() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

// SendMessageW blocks until Proc returns, so the pointer to fn stays valid for the whole call;
// from the window's own thread the procedure is called directly.
void UiCaller::Call(const std::function<void()>& fn) {
    ::SendMessageW(hwnd_, kRunFunction, 0, reinterpret_cast<LPARAM>(&fn));
}

LRESULT CALLBACK UiCaller::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRunFunction) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool PumpUntilQuit(DWORD ms, const std::function<bool()>& done) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return true;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done && done()) return false;
        // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps around.
        if (::GetTickCount() - start >= ms) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void ClickAt(HWND hwnd, int x, int y) {
    ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void PostKey(HWND hwnd, WPARAM key) {
    ::PostMessageW(hwnd, WM_KEYDOWN, key, 1);
    ::PostMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
}

RECT PrimaryWorkArea() {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // The point (0,0) lies on the primary monitor, and MONITOR_DEFAULTTOPRIMARY falls back to it
    // in any case.
    const POINT origin = {0, 0};
    ::GetMonitorInfoW(::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

std::string CentringFault(HWND hwnd) {
    RECT rect = {};
    if (!::GetWindowRect(hwnd, &rect)) return "no window";
    const RECT work = PrimaryWorkArea();
    const bool inside =
        rect.left >= work.left && rect.top >= work.top && rect.right <= work.right && rect.bottom <= work.bottom;
    // The left and right margins, and the top and bottom ones, may differ by one pixel: in a work
    // area 0..1920, a 601-wide window at left 659 has margins of 659 and 660.
    const bool centred = std::abs((rect.left - work.left) - (work.right - rect.right)) <= 1 &&
                         std::abs((rect.top - work.top) - (work.bottom - rect.bottom)) <= 1;
    if (inside && centred) return std::string();
    char text[160];
    std::snprintf(text, sizeof(text), "window %ld,%ld-%ld,%ld, work area %ld,%ld-%ld,%ld: %s", rect.left, rect.top,
                  rect.right, rect.bottom, work.left, work.top, work.right, work.bottom,
                  inside ? "not centred" : "not inside");
    return text;
}

bool DriveToPage(CMainWnd& window, FakeTask& task, Page page) {
    const HWND hwnd = window.GetHWND();
    if (!hwnd) return false;
    // The start animation plays once (20 frames of 50 ms) and ends on its idle image.
    PumpUntilQuit(5000, [&] { return !window.StartAnimation()->IsRunning(); });
    // If the 5000 ms limit passed with the animation still running, the page would be caught on an
    // unfixed frame, so this is reported as failure.
    if (window.StartAnimation()->IsRunning()) return false;
    if (page != Page::kStart) {
        ::SendMessageW(hwnd, WM_COMMAND, kCmdUninstallNow, 0);
        // The command reaches StartUninstall synchronously, and without a stored callback the page
        // cannot be driven further.
        if (!task.Callback()) return false;
        task.Callback()->OnUninstallStart();
        task.Callback()->OnProgress(57);
        if (page == Page::kProgress) {
            // Stopping the animation fixes its frame, so the progress page looks the same on every
            // run.
            window.ProgressAnimation()->Stop();
        } else {
            task.Callback()->OnUninstallEnd();
            PumpUntilQuit(5000, [&] { return !window.FinishAnimation()->IsRunning(); });
            if (window.FinishAnimation()->IsRunning()) return false;
        }
    }
    ::SendMessageW(hwnd, WM_LAYER_REDRAW, 0, 0);
    return true;
}

}  // namespace windows_test
