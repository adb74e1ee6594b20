#include "ui/layer/LayerTimers.h"

namespace layer {

BOOL CLayerTimers::Set(HWND hwnd, UINT id, UINT elapseMs) {
    if (ids_.count(id)) return TRUE;  // a running timer keeps its first interval
    if (!hwnd || !::IsWindow(hwnd)) return FALSE;
    if (!::SetTimer(hwnd, id, elapseMs, nullptr)) return FALSE;
    ids_.insert(id);
    return TRUE;
}

BOOL CLayerTimers::Kill(HWND hwnd, UINT id) {
    auto it = ids_.find(id);
    if (it == ids_.end()) return FALSE;
    if (hwnd && ::IsWindow(hwnd)) ::KillTimer(hwnd, id);
    ids_.erase(it);
    return TRUE;
}

void CLayerTimers::KillAll(HWND hwnd) {
    if (hwnd && ::IsWindow(hwnd))
        for (UINT id : ids_) ::KillTimer(hwnd, id);
    ids_.clear();
}

}  // namespace layer
