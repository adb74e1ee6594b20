#pragma once
// What a control may ask of the window that hosts it: redraws, timers, the tooltip and posting its
// notifications. Implemented by the layered window base.
#include <windows.h>

#include <string>

#include "base/WindowMessages.h"

namespace layer {

class ILayerWindow {
public:
    virtual int GetShowFrames() = 0;
    virtual void SetShowFrames(int show) = 0;
    virtual HWND GetHWND() = 0;
    virtual void SetToolTip(BOOL show, const std::wstring& text) = 0;
    // A timer id that is already running keeps its first interval and answers TRUE.
    virtual BOOL SetTimer(UINT id, UINT elapseMs) = 0;
    virtual BOOL KillTimer(UINT id) = 0;
    virtual BOOL PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Takes ownership of area (null: everything); a later request with redrawBackground FALSE
    // cancels an earlier TRUE that has not been served yet.
    virtual void Invalidate(RECT* area, BOOL redrawBackground) = 0;

protected:
    ~ILayerWindow() = default;
};

}  // namespace layer
