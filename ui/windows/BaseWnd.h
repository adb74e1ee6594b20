#pragma once
// What the main window asks of its two helpers, the silent relay and the progress controller.
// The slot order is fixed.
#include <windows.h>

class IBaseWnd {
public:
    virtual void ShowWnd() = 0;
    virtual void HideWnd() = 0;
    virtual void SetMainWnd(HWND mainWnd) = 0;
    virtual void SetRefWnd(HWND refWnd) = 0;
    virtual void DestroyWnd() = 0;

protected:
    ~IBaseWnd() = default;
};
