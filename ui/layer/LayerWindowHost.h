#pragma once
// The part of ILayerWindow that every window hosting controls answers alike, for the window base
// and the message box: timers by id on its window, and messages to it.
#include <windows.h>

#include "ui/layer/LayerTimers.h"
#include "ui/layer/LayerWindow.h"

namespace layer {

class CLayerWindowHost : public ILayerWindow {
public:
    BOOL SetTimer(UINT id, UINT elapseMs) override { return timers_.Set(GetHWND(), id, elapseMs); }
    BOOL KillTimer(UINT id) override { return timers_.Kill(GetHWND(), id); }
    BOOL PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return ::PostMessageW(GetHWND(), msg, wParam, lParam);
    }
    LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return ::SendMessageW(GetHWND(), msg, wParam, lParam);
    }

protected:
    ~CLayerWindowHost() = default;
    // For a window that is going.
    void KillAllTimers() { timers_.KillAll(GetHWND()); }
    UINT ShortestTimerInterval() const { return timers_.ShortestInterval(); }

private:
    CLayerTimers timers_;
};

}  // namespace layer
