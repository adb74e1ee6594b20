/*
 * Binds Win32 windows to C++ objects and places windows. Create registers the class on first use
 * and passes the object as the creation parameter. The shared procedure adopts the object at
 * WM_NCCREATE, keeps it in GWLP_USERDATA, and routes each message through the object's map, with
 * default processing as the fallback. The centring functions choose an owner, a monitor and a
 * bounding rectangle, then leave the arithmetic to CentredPosition.
 */
#include "ui/layer/WindowImpl.h"

#include "ui/layer/Dpi.h"
#include "ui/layer/Placement.h"
#include "ui/layer/ResourceIds.h"

namespace layer {

HICON ProgramIcon(bool small) {
    // LR_SHARED makes the system own the icon and hand back the same one on later loads of this
    // size.
    const int size = ::GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, size, size, LR_SHARED));
}

CWindowImplBase::~CWindowImplBase() {
    // An object that dies before its window would leave the procedure a dangling pointer.
    if (hwnd_ && ::IsWindow(hwnd_)) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

HWND CWindowImplBase::Create(const wchar_t* className, HWND parent, const RECT& rect, const wchar_t* title, DWORD style,
                             DWORD exStyle) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // A class already registered under this name is reused as it stands; only the first Create
    // with a name registers it.
    if (!::GetClassInfoExW(instance, className, &existing)) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = &CWindowImplBase::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = ProgramIcon(false);
        wc.hIconSm = ProgramIcon(true);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = className;
        if (!::RegisterClassExW(&wc)) return nullptr;
    }
    // Passing this as the creation parameter is what lets WindowProc find the object when
    // WM_NCCREATE arrives.
    return ::CreateWindowExW(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, nullptr, instance, this);
}

BOOL CWindowImplBase::DestroyWindow() { return hwnd_ ? ::DestroyWindow(hwnd_) : FALSE; }

LRESULT CWindowImplBase::DefWindowProcW(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT CWindowImplBase::DefCurrentMessage() {
    // Outside a message handler currentMsg_ is null, so there is nothing to default.
    if (!currentMsg_) return 0;
    return ::DefWindowProcW(hwnd_, currentMsg_->message, currentMsg_->wParam, currentMsg_->lParam);
}

LRESULT CALLBACK CWindowImplBase::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CWindowImplBase*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after WM_NCDESTROY has cleared the pointer, go
    // to DefWindowProcW with no object.
    if (!self && msg == WM_NCCREATE) {
        self = static_cast<CWindowImplBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);

    MSG current = {hwnd, msg, wParam, lParam, 0, {0, 0}};
    // Saving and restoring the outer message keeps DefCurrentMessage right when a handler sends
    // another message to this window and the procedure is re-entered.
    const MSG* outer = self->currentMsg_;
    self->currentMsg_ = &current;
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0))
        result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
    self->currentMsg_ = outer;

    // The pointer and hwnd_ are cleared before OnFinalMessage, so an override may delete the
    // object without the destructor destroying the window again.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

BOOL CWindowImplBase::CenterWindow() { return layer::CenterWindow(hwnd_); }

namespace {

// The owner a top-level window is centred over: only a visible one that is not minimised.
HWND CentringOwner(HWND hwnd) {
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    // A hidden or minimised owner is ignored, and the window is then placed by the user's monitor
    // instead.
    return owner && ::IsWindowVisible(owner) && !::IsIconic(owner) ? owner : nullptr;
}

HMONITOR PlacementMonitor(HWND hwnd) {
    HWND owner = CentringOwner(hwnd);
    return owner ? ::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST) : UserMonitor();
}

}  // namespace

int PlacementDpi(HWND hwnd) {
    if (!hwnd) return kLogicalDpi;
    // A child takes its parent window's DPI, never a monitor's.
    if (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) return WindowDpi(::GetParent(hwnd));
    return MonitorDpi(PlacementMonitor(hwnd));
}

BOOL CenterWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
    RECT window;
    ::GetWindowRect(hwnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;

    RECT area;    // the rectangle to centre over
    RECT bounds;  // the rectangle the result must stay in
    if (style & WS_CHILD) {
        HWND parent = ::GetParent(hwnd);
        ::GetClientRect(parent, &area);
        bounds = area;
        ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
        ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
    } else {
        HWND owner = CentringOwner(hwnd);
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(PlacementMonitor(hwnd), &info);
        // A window with no usable owner is centred over this work area as well as kept inside it.
        bounds = info.rcWork;
        if (owner)
            ::GetWindowRect(owner, &area);
        else
            area = bounds;
    }

    const POINT position = CentredPosition({width, height}, area, bounds);
    int left = position.x;
    int top = position.y;
    if (style & WS_CHILD) {
        POINT origin = {left, top};
        ::ScreenToClient(::GetParent(hwnd), &origin);
        left = origin.x;
        top = origin.y;
    }
    return ::SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace layer
