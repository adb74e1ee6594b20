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

// The longest a composed change waits for the next timer tick to be presented with it. A window
// whose fastest timer is slower presents every change at once: within 100 ms a response still
// reads as immediate.
constexpr UINT kLongestPresentWaitMs = 100;

// Each present has a cost of its own that a small dirty area does not remove, so a window presents
// only when it composed something, and while a timer drives its pictures at most once per tick: a
// value that changes between two frames of an animation goes out with the next frame.
class CLayeredPresenter {
public:
    // Presents the surface selected into surfaceDc at the window's place and size, blended with the
    // pixels' own alpha and constantAlpha. dirty (client coordinates) limits what the system copies;
    // it counts only once the window's current size has been presented whole.
    BOOL Present(HWND hwnd, HDC screen, HDC surfaceDc, BYTE constantAlpha, const RECT* dirty);

    // area (client coordinates) of the surface was composed anew; it waits for PresentComposed.
    void Composed(const RECT& area) { ::UnionRect(&composed_, &composed_, &area); }
    bool HasComposed() const { return !::IsRectEmpty(&composed_); }
    // A timer of the window ticked: what is composed next, or waits already, is due.
    void Ticked() { ticked_ = true; }
    // Whether composed changes go to the screen now, given the interval of the window's fastest
    // running timer (0: none): at once unless that timer ticks often enough to carry them.
    bool PresentDue(UINT fastestTimerMs) const {
        return !holdForTicks_ || ticked_ || fastestTimerMs == 0 || fastestTimerMs > kLongestPresentWaitMs;
    }
    // Presents everything composed since the last present; nothing when nothing was, or while the
    // window is minimised.
    BOOL PresentComposed(HWND hwnd, HDC screen, HDC surfaceDc, BYTE constantAlpha, const RECT& client);

    // A redraw was left out while the window was minimised: it owes the screen a whole one.
    void SkippedWhileMinimised() { owesWhole_ = true; }
    // Whether the window owes its restored screen a redraw of everything; asking settles it.
    bool TakeOwedRedraw() {
        const bool owed = owesWhole_ || HasComposed();
        owesWhole_ = false;
        return owed;
    }

    // Off: every change is presented as soon as it is composed (the benchmark's comparison).
    void SetHoldForTicks(bool hold) { holdForTicks_ = hold; }
    // Calls into the system so far.
    long GetPresentCount() const { return presents_; }

private:
    SIZE presentedSize_ = {0, 0};   // the window size last presented whole
    RECT composed_ = {0, 0, 0, 0};  // composed and not presented yet
    bool ticked_ = false;           // a tick since the last present
    bool owesWhole_ = false;        // redraws left out while minimised
    bool holdForTicks_ = true;
    long presents_ = 0;
};

}  // namespace layer
