/*
 * Route converts each mouse message's point from window pixels to the root view's logical units.
 * It hands the point to the root view first and the optional hooks second, and answers TRUE for
 * each message it routes. leaveTrackingNeeded_ links moves and leaves, so tracking is re-armed
 * only after a leave has used up the previous request. DragByBackgroundHitTest turns client hits
 * on the background into caption hits.
 */
#include "ui/layer/LayerMouseRouter.h"

#include <windowsx.h>

namespace layer {

BOOL CLayerMouseRouter::Route(HWND hwnd, CLayerControlRootView& rootView, UINT msg, WPARAM wParam, LPARAM lParam,
                              ILayerMouseHooks* hooks) {
    // The window's pixels become the tree's logical units here.
    const POINT point = ToLogical(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, rootView.GetDpi());
    const int x = point.x;
    const int y = point.y;
    const UINT flags = static_cast<UINT>(wParam);
    BOOL ignored = FALSE;
    switch (msg) {
        case WM_MOUSEMOVE:
            rootView.OnMouseMove(flags, x, y);
            if (hooks) hooks->OnLayerMouseMove(flags, x, y);
            // The flag starts set and is set again by Reset and by each leave; clearing it here
            // asks the system for tracking once per entry.
            if (leaveTrackingNeeded_) {
                TrackMouseLeave(hwnd);
                leaveTrackingNeeded_ = 0;
            }
            return TRUE;
        case WM_MOUSEHOVER:
            // Controls have no hover hook of their own; hover states follow WM_MOUSEMOVE.
            if (hooks) hooks->OnLayerMouseHover(flags, x, y);
            return TRUE;
        case WM_MOUSELEAVE:
            // A leave while no tracking is armed is ignored, so the tree and hooks see one leave
            // per entry.
            if (!leaveTrackingNeeded_) {
                rootView.OnMouseLeave();
                if (hooks) hooks->OnLayerMouseLeave();
                leaveTrackingNeeded_ = 1;
            }
            return TRUE;
        // Capture keeps the button-up and moves coming to this window when the pointer is released
        // outside it, so the pressed control still gets its up.
        case WM_LBUTTONDOWN:
            ::SetCapture(hwnd);
            rootView.OnLButtonDown(flags, x, y, &ignored);
            if (hooks) hooks->OnLayerLButtonDown(flags, x, y);
            return TRUE;
        case WM_LBUTTONUP:
            rootView.OnLButtonUp(flags, x, y, &ignored);
            if (hooks) hooks->OnLayerLButtonUp(flags, x, y);
            ::ReleaseCapture();
            return TRUE;
        case WM_LBUTTONDBLCLK:
            rootView.OnLButtonDblClk(flags, x, y, &ignored);
            if (hooks) hooks->OnLayerLButtonDblClk(flags, x, y);
            return TRUE;
        case WM_RBUTTONDOWN:
            rootView.OnRButtonDown(flags, x, y, &ignored);
            if (hooks) hooks->OnLayerRButtonDown(flags, x, y);
            return TRUE;
        case WM_RBUTTONUP:
            rootView.OnRButtonUp(flags, x, y, &ignored);
            if (hooks) hooks->OnLayerRButtonUp(flags, x, y);
            return TRUE;
        default:
            return FALSE;
    }
}

void TrackMouseLeave(HWND hwnd) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    // TME_HOVER with HOVER_DEFAULT also asks for one WM_MOUSEHOVER after the system hover time.
    // That request is renewed only when tracking is armed again.
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = hwnd;
    track.dwHoverTime = HOVER_DEFAULT;
    ::TrackMouseEvent(&track);
}

LRESULT DragByBackgroundHitTest(HWND hwnd, CLayerControlRootView& rootView, LRESULT code, LPARAM lParam) {
    // Non-client codes pass through unchanged; only HTCLIENT can become HTCAPTION.
    if (code != HTCLIENT) return code;
    // lParam holds screen coordinates. The point is taken to client pixels and then to logical
    // units before the tree is hit-tested.
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(hwnd, &point);
    point = ToLogical(point, rootView.GetDpi());
    ILayerControl* control = rootView.HitTest(point.x, point.y);
    // An empty area or a drag-through control answers HTCAPTION, so the system drags the window
    // from there.
    return !control || control->IsDragThrough() ? HTCAPTION : HTCLIENT;
}

}  // namespace layer
