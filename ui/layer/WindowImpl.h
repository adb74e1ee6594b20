#pragma once
// The window plumbing the layered windows stand on: one window procedure that routes every message
// to the C++ object's message map (ProcessWindowMessage), and default processing for what the map
// leaves unhandled. A derived map calls its base's map first and handles only what that left.
#include <windows.h>

namespace layer {

// Centres hwnd over its visible owner, else over the work area of the monitor the user works on (a
// child over its parent's client area). Dialogs, which have no CWindowImplBase, use it too.
BOOL CenterWindow(HWND hwnd);
// The DPI of where CenterWindow puts hwnd: its visible owner's monitor, else the monitor the user
// works on (a child's: its parent's). A window sizes itself for it before it is centred.
int PlacementDpi(HWND hwnd);

// The program's icon at the system's large or small icon size, null when the module has none. The
// system owns it (a shared icon): it outlives every window and is never destroyed by us.
HICON ProgramIcon(bool small);

class CWindowImplBase {
public:
    CWindowImplBase() = default;
    virtual ~CWindowImplBase();
    CWindowImplBase(const CWindowImplBase&) = delete;
    CWindowImplBase& operator=(const CWindowImplBase&) = delete;

    // The message map: answers TRUE with result set when the message was handled.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId) = 0;
    // Called after WM_NCDESTROY, when the handle is gone.
    virtual void OnFinalMessage(HWND) {}

    // Registers the class on first use (CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, arrow cursor,
    // COLOR_WINDOW + 1, the program's icon for the taskbar and Alt+Tab) and creates the window with
    // this object behind it.
    HWND Create(const wchar_t* className, HWND parent, const RECT& rect, const wchar_t* title, DWORD style,
                DWORD exStyle);
    BOOL DestroyWindow();
    HWND Handle() const { return hwnd_; }

    // What the map leaves unhandled: the class's default procedure.
    LRESULT DefWindowProcW(UINT msg, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled now (0 when there is none).
    LRESULT DefCurrentMessage();

    // Centres over the visible owner, else over the work area of the monitor the user works on.
    BOOL CenterWindow();

protected:
    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    const MSG* currentMsg_ = nullptr;
};

}  // namespace layer
