#include "ui/layer/LayerTimers.h"

namespace layer {

BOOL CLayerTimers::Set(HWND hwnd, UINT id, UINT elapseMs) {
    if (intervals_.count(id)) return TRUE;  // a running timer keeps its first interval
    if (!hwnd || !::IsWindow(hwnd)) return FALSE;
    if (!::SetTimer(hwnd, id, elapseMs, nullptr)) return FALSE;
    // As the system runs it: a shorter interval is raised to its minimum.
    intervals_[id] = elapseMs < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : elapseMs;
    return TRUE;
}

BOOL CLayerTimers::Kill(HWND hwnd, UINT id) {
    auto it = intervals_.find(id);
    if (it == intervals_.end()) return FALSE;
    if (hwnd && ::IsWindow(hwnd)) ::KillTimer(hwnd, id);
    intervals_.erase(it);
    return TRUE;
}

void CLayerTimers::KillAll(HWND hwnd) {
    if (hwnd && ::IsWindow(hwnd))
        for (const auto& timer : intervals_) ::KillTimer(hwnd, timer.first);
    intervals_.clear();
}

UINT CLayerTimers::ShortestInterval() const {
    UINT shortest = 0;
    for (const auto& timer : intervals_)
        if (shortest == 0 || timer.second < shortest) shortest = timer.second;
    return shortest;
}

}  // namespace layer
