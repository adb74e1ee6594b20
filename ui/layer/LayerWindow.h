#pragma once
// What a control may ask of the window that hosts it: redraws, timers, the tooltip and posting its
// notifications. Implemented by the layered window base.
#include <windows.h>

#include <string>

namespace layer {

// Redraw request: wParam 0, lParam = a RECT allocated with new (client coordinates) or null for the
// whole window. The RECT belongs to the message; the window deletes it after the redraw.
constexpr UINT WM_LAYER_REDRAW = WM_USER + 0x3000;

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
