#pragma once
// The timers a window runs for its controls (ILayerWindow::SetTimer / KillTimer), for the window
// base and the message box alike: an id that is running keeps its first interval, and one Kill
// stops it however often it was started.
#include <windows.h>

#include <map>

namespace layer {

class CLayerTimers {
public:
    // TRUE when the id runs afterwards; FALSE when the window is gone or the system refuses.
    BOOL Set(HWND hwnd, UINT id, UINT elapseMs);
    // FALSE for an id that is not running.
    BOOL Kill(HWND hwnd, UINT id);
    // For a window that is going: stops every timer and forgets them.
    void KillAll(HWND hwnd);
    // The interval of the fastest running timer, 0 when none runs.
    UINT ShortestInterval() const;

private:
    std::map<UINT, UINT> intervals_;  // by id, as first started
};

}  // namespace layer
