#pragma once
// The mouse side of a layered window, shared by the window base and the message box: the window's
// mouse messages go to its control tree, with capture while the left button is down and leave
// tracking re-armed by the first move after each leave; and the hit test that drags a borderless
// window by everything that is not a control taking clicks. Points arrive in the window's pixels
// and reach the tree in its logical units (the root view's DPI).
#include <windows.h>

#include "ui/layer/LayerControlRootView.h"

namespace layer {

// What a window adds to a routed mouse message, called after its control tree has seen it.
class ILayerMouseHooks {
public:
    virtual void OnLayerMouseMove(UINT, int, int) {}
    virtual void OnLayerMouseHover(UINT, int, int) {}
    virtual void OnLayerMouseLeave() {}
    virtual void OnLayerLButtonDown(UINT, int, int) {}
    virtual void OnLayerLButtonUp(UINT, int, int) {}
    virtual void OnLayerLButtonDblClk(UINT, int, int) {}
    virtual void OnLayerRButtonDown(UINT, int, int) {}
    virtual void OnLayerRButtonUp(UINT, int, int) {}

protected:
    ~ILayerMouseHooks() = default;
};

class CLayerMouseRouter {
public:
    // Answers TRUE when msg is a mouse message it routed (its result is 0); hooks may be null.
    BOOL Route(HWND hwnd, CLayerControlRootView& rootView, UINT msg, WPARAM wParam, LPARAM lParam,
               ILayerMouseHooks* hooks);
    // For a new window: the next move arms leave tracking.
    void Reset() { leaveTrackingNeeded_ = 1; }

private:
    int leaveTrackingNeeded_ = 1;
};

// Asks for WM_MOUSEHOVER and WM_MOUSELEAVE on hwnd.
void TrackMouseLeave(HWND hwnd);

// The answer to WM_NCHITTEST (lParam: the screen point) for a window dragged by its background:
// HTCAPTION where a client point has no control or a drag-through one; any other code unchanged.
LRESULT DragByBackgroundHitTest(HWND hwnd, CLayerControlRootView& rootView, LRESULT code, LPARAM lParam);

}  // namespace layer
