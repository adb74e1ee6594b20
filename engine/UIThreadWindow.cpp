#include "engine/UIThreadWindow.h"

#include "base/SmartLogger.h"

namespace {

constexpr wchar_t kClassName[] = L"VorlixUninstallUICall";

// The window lives until the process ends; it is forgotten only if something destroys it.
HWND volatile gCallWindow = nullptr;
// Set once a call has been dropped and logged, cleared when the window exists again.
volatile LONG gDropLogged = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CALL_BIND) {
        if (auto* bind = reinterpret_cast<ISimpleBind*>(wParam)) bind->Invoke();
        return 1;
    }
    if (message == WM_NCDESTROY && window == gCallWindow) gCallWindow = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

BOOL CreateUIThreadWindow() {
    if (gCallWindow && ::IsWindow(gCallWindow)) return TRUE;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
    HWND window = ::CreateWindowExW(0, kClassName, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return FALSE;  // a later call tries again
    gCallWindow = window;
    ::InterlockedExchange(&gDropLogged, 0);
    return TRUE;
}

void CallOnUIThread(ISimpleBind* bind) {
    HWND window = gCallWindow;
    if (window && ::SendMessageW(window, WM_CALL_BIND, reinterpret_cast<WPARAM>(bind), 0)) return;
    // A report that never arrives must at least leave a trace.
    if (::InterlockedExchange(&gDropLogged, 1) == 0) WriteLog(L"ui call window missing: call dropped");
}
