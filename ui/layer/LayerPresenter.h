#pragma once
// How a layered window's frames reach the screen, shared by the window base and the message box:
// redraw requests travel as posted WM_LAYER_REDRAW messages that own their RECT, and a composed
// surface is handed to the system with UpdateLayeredWindowIndirect.
#include <windows.h>

namespace layer {

// Posts a redraw of area (null: everything); area is the message's, or freed when it cannot be posted.
void PostRedraw(HWND hwnd, RECT* area);
// Whether another redraw request is waiting in hwnd's queue.
bool MoreRedrawsQueued(HWND hwnd);
// For a window that is going: requests still queued would never be served, so their RECTs are freed.
void DropQueuedRedraws(HWND hwnd);

class CLayeredPresenter {
public:
    // Presents the surface selected into surfaceDc at the window's place and size, blended with the
    // pixels' own alpha and constantAlpha. dirty (client coordinates) limits what the system copies;
    // it counts only once the window's current size has been presented whole.
    BOOL Present(HWND hwnd, HDC screen, HDC surfaceDc, BYTE constantAlpha, const RECT* dirty);

private:
    SIZE presentedSize_ = {0, 0};  // the window size last presented whole
};

}  // namespace layer
