#include "ui/layer/LayerPresenter.h"

#include "base/WindowMessages.h"

namespace layer {

void PostRedraw(HWND hwnd, RECT* area) {
    if (!hwnd || !::PostMessageW(hwnd, WM_LAYER_REDRAW, 0, reinterpret_cast<LPARAM>(area))) delete area;
}

bool MoreRedrawsQueued(HWND hwnd) {
    // Posted messages only: looking must not run another thread's sent message inside a redraw.
    MSG queued;
    return ::PeekMessageW(&queued, hwnd, WM_LAYER_REDRAW, WM_LAYER_REDRAW,
                          PM_NOREMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE);
}

void DropQueuedRedraws(HWND hwnd) {
    MSG queued;
    while (::PeekMessageW(&queued, hwnd, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE | PM_NOYIELD))
        delete reinterpret_cast<RECT*>(queued.lParam);
}

BOOL CLayeredPresenter::Present(HWND hwnd, HDC screen, HDC surfaceDc, BYTE constantAlpha, const RECT* dirty) {
    RECT window;
    ::GetWindowRect(hwnd, &window);
    POINT destination = {window.left, window.top};
    SIZE size = {window.right - window.left, window.bottom - window.top};
    // What the system kept of an earlier size is no base for a dirty area: present whole.
    if (size.cx != presentedSize_.cx || size.cy != presentedSize_.cy) dirty = nullptr;
    if (dirty && ::IsRectEmpty(dirty)) return TRUE;
    POINT source = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info = {};
    info.cbSize = sizeof(info);
    info.hdcDst = screen;
    info.pptDst = &destination;
    info.psize = &size;
    info.hdcSrc = surfaceDc;
    info.pptSrc = &source;
    info.crKey = 0;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = dirty;
    ++presents_;
    if (!::UpdateLayeredWindowIndirect(hwnd, &info)) return FALSE;
    if (!dirty) presentedSize_ = size;
    return TRUE;
}

BOOL CLayeredPresenter::PresentComposed(HWND hwnd, HDC screen, HDC surfaceDc, BYTE constantAlpha, const RECT& client) {
    // A minimised window shows nothing: what it composed waits for the restore.
    if (!HasComposed() || ::IsIconic(hwnd)) return TRUE;
    const RECT changed = composed_;
    ::SetRectEmpty(&composed_);
    ticked_ = false;
    return Present(hwnd, screen, surfaceDc, constantAlpha, ::EqualRect(&changed, &client) ? nullptr : &changed);
}

}  // namespace layer
