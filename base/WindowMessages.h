#pragma once
// The program's private window messages, in one place so that no two share a number. The numbers
// are fixed: the installer and the product send or expect some of them.
#include <windows.h>

// Posted by a second instance to the running instance's main window: come to the front. The
// installer posts it too.
constexpr UINT WM_UNINST_BRING_TO_FRONT = WM_USER + 0x1000;  // 0x1400

// Sent to the hidden UI-call window by the worker: wParam is an ISimpleBind* to run on the UI
// thread, lParam 0.
constexpr UINT WM_CALL_BIND = 0x0BBA;

// Redraw request to a layered window: wParam 0, lParam = a RECT allocated with new (client
// coordinates) or null for the whole window. The RECT belongs to the message; the window deletes
// it after the redraw.
constexpr UINT WM_LAYER_REDRAW = WM_USER + 0x3000;
