#include "ui/windows/tests/MessageBoxTestSupport.h"

#include <cwchar>

#include "base/WindowMessages.h"
#include "ui/windows/MessageBox.h"

namespace msgbox_test {

namespace {
// The driver whose timer runs on this thread (one box at a time per thread).
thread_local BoxDriver* gDriver = nullptr;
}  // namespace

HWND FindBox() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 16);
            if (std::wcscmp(name, L"#32770") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

layer_test::Pixels CaptureBox(HWND box) {
    ::SendMessageW(box, WM_LAYER_REDRAW, 0, 0);
    // The box's pixels: its logical size at its DPI.
    RECT client;
    ::GetClientRect(box, &client);
    return layer_test::RenderToDib(client.right, client.bottom, 0, [box](HDC dc) {
        ::SendMessageW(box, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
}

BoxDriver::BoxDriver(std::vector<Step> steps, DWORD giveUpMs) : steps_(std::move(steps)), giveUpMs_(giveUpMs) {
    gDriver = this;
    lastStepAt_ = ::GetTickCount();
    timer_ = ::SetTimer(nullptr, 0, 10, &BoxDriver::Tick);
}

BoxDriver::~BoxDriver() {
    if (timer_) ::KillTimer(nullptr, timer_);
    gDriver = nullptr;
}

void CALLBACK BoxDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (gDriver) gDriver->OnTick();
}

void BoxDriver::OnTick() {
    HWND box = FindBox();
    if (!box) return;
    if (next_ < steps_.size()) {
        steps_[next_++](box);
        lastStepAt_ = ::GetTickCount();
        return;
    }
    if (::GetTickCount() - lastStepAt_ >= giveUpMs_) {
        timedOut_ = true;
        ::PostMessageW(box, WM_CLOSE, 0, 0);
    }
}

int RunBox(const wchar_t* text, UINT type, std::vector<BoxDriver::Step> steps, bool* timedOut) {
    // The real pointer stays off the box, so that only the steps' input reaches it.
    ::SetCursorPos(0, 0);
    BoxDriver driver(std::move(steps));
    const int result = ShowMessageBox(text, type);
    if (timedOut) *timedOut = driver.TimedOut();
    return result;
}

}  // namespace msgbox_test
