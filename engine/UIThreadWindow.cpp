#include "engine/UIThreadWindow.h"

namespace {

constexpr wchar_t kClassName[] = L"VorlixUninstallUICall";

class CUIThreadWindow {
public:
    BOOL Create() {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kClassName;
        if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
        window_ = ::CreateWindowExW(0, kClassName, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
        return window_ != nullptr;
    }
    HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CALL_BIND) {
            if (auto* bind = reinterpret_cast<ISimpleBind*>(wParam)) bind->Invoke();
            return 1;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;  // lives until the process ends
};

CUIThreadWindow* gUIThreadWindow = nullptr;

}  // namespace

BOOL CreateUIThreadWindow() {
    if (gUIThreadWindow) return TRUE;
    gUIThreadWindow = new CUIThreadWindow;
    return gUIThreadWindow->Create();
}

void CallOnUIThread(ISimpleBind* bind) {
    if (gUIThreadWindow && gUIThreadWindow->Window())
        ::SendMessageW(gUIThreadWindow->Window(), WM_CALL_BIND, reinterpret_cast<WPARAM>(bind), 0);
}
