/*
 * Every control in the tree answers these calls: identity and page, visibility and enabling,
 * geometry, text, tooltip and cursor, conversion between the parent's and the window's
 * coordinates, and the lifecycle, timer, paint and mouse callbacks. Containers pass the callbacks
 * on to their children. Callers end a control only through Release, because the destructor cannot
 * be reached through this interface.
 */
#pragma once
// The windowless control interface. Rectangles are in the parent's coordinates; "window"
// coordinates are the host window's client coordinates.
#include <windows.h>

#include <string>

namespace layer {

class ILayerWindow;

// GetType answers with these codes, and shown code casts a control to its class from them (group,
// animation, button, check box, root view). A new control class therefore needs a code no other
// class uses.
enum LayerControlType : int {
    kLayerRootView = 1,
    kLayerButton = 2,
    kLayerImage = 3,
    kLayerLabel = 4,
    kLayerProgress = 7,
    kLayerGroup = 11,
    kLayerAnimate = 12,
    kLayerCheckbox = 18,
};

class ILayerControl {
public:
    // Ends the control; the pointer must not be used afterwards.
    virtual void Release() = 0;
    virtual int GetID() = 0;
    virtual void SetID(int id) = 0;
    virtual int GetPage() = 0;
    virtual void SetPage(int page, int redraw) = 0;
    // A group forwards a timer tick to a non-group child only when this value equals the timer's
    // id; the base class answers -1 when no timer is running.
    virtual int GetTimerID() = 0;
    virtual int GetType() = 0;
    virtual int IsVisible() = 0;
    virtual void SetVisible(int visible, int redraw) = 0;
    virtual int IsEnabled() = 0;
    virtual void SetEnabled(int enabled, int redraw) = 0;
    // Each of these getters fills the caller's out and also returns it, so a call can sit inside
    // an expression.
    virtual RECT* GetWindowRect(RECT* out) = 0;
    virtual RECT* GetRect(RECT* out) = 0;
    virtual POINT* GetPos(POINT* out) = 0;
    virtual void SetRect(const RECT* rect, int redraw) = 0;
    // cx and cy are width and height, not right and bottom.
    virtual void SetRectXYWH(int x, int y, int cx, int cy, int redraw) = 0;
    virtual int HasToolTip() = 0;
    virtual void EnableToolTip(int enable) = 0;
    virtual void GetToolTipText(std::wstring* out) = 0;
    virtual void SetToolTipText(const std::wstring& text) = 0;
    virtual void GetText(std::wstring* out) = 0;
    virtual void SetText(const std::wstring& text, int redraw) = 0;
    virtual COLORREF GetTextColor() = 0;
    virtual void SetTextColor(COLORREF color, int redraw) = 0;
    virtual HCURSOR GetCursor() = 0;
    virtual void SetCursor(HCURSOR cursor) = 0;
    virtual ILayerControl* GetParent() = 0;
    virtual void SetParent(ILayerControl* parent) = 0;
    // x and y are window coordinates, not the parent's.
    virtual int PtInControl(int x, int y) = 0;
    virtual void Invalidate(const RECT* area) = 0;
    virtual void MoveTo(int x, int y, int redraw) = 0;
    virtual void OffsetBy(int dx, int dy, int redraw) = 0;
    // A cx or cy of -1 keeps that dimension in the base class.
    virtual void Resize(int cx, int cy, int redraw) = 0;
    virtual int IsDragThrough() = 0;
    virtual void SetDragThrough(int dragThrough) = 0;
    virtual int IsClickable() = 0;
    virtual void SetClickable(int clickable) = 0;
    virtual RECT* RectToWindow(RECT* out, const RECT* in) = 0;
    virtual POINT* PointToWindow(POINT* out, const POINT* in) = 0;
    virtual RECT* RectToLocal(RECT* out, const RECT* in) = 0;
    virtual POINT* PointToLocal(POINT* out, const POINT* in) = 0;
    // OnCreate runs inside Create once the host, owner, id and rectangle are stored.
    virtual void OnCreate(HWND host) = 0;
    virtual void OnDestroy() = 0;
    virtual void OnRectChanged(RECT rect) = 0;
    virtual void OnTimer(UINT id) = 0;
    virtual void Paint(HDC hdc) = 0;
    virtual void OnSetCursor(HWND hwnd, UINT hitTest, UINT mouseMsg, BOOL* handled) = 0;
    virtual void OnMouseMove(UINT flags, int x, int y) = 0;
    virtual void OnMouseEnter(UINT flags, int x, int y) = 0;
    virtual void OnMouseLeave() = 0;
    virtual void OnLButtonDown(UINT flags, int x, int y, BOOL* handled) = 0;
    virtual void OnLButtonUp(UINT flags, int x, int y, BOOL* handled) = 0;
    // The base class treats a double click as one more button-down.
    virtual void OnLButtonDblClk(UINT flags, int x, int y, BOOL* handled) = 0;
    virtual void OnRButtonDown(UINT flags, int x, int y, BOOL* handled) = 0;
    virtual void OnRButtonUp(UINT flags, int x, int y, BOOL* handled) = 0;

protected:
    // The destructor is protected and not virtual here, so a control cannot be deleted through
    // this interface.
    ~ILayerControl() = default;
};

}  // namespace layer
