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

// The progress controller to the main window: the engine's percentage in wParam (sent).
constexpr UINT WM_UNINST_PROGRESS = 0x8C8D;
// The progress controller to the main window: the uninstall has ended, show the finish page (sent).
constexpr UINT WM_UNINST_FINISHED = 0x8C8E;
// Posted to the main window: wParam 3 with lParam 1 starts the uninstall (the silent relay); lParam 0
// closes the window (the progress controller posts 4 / 0 at the end of a silent run).
constexpr UINT WM_UNINST_RESULT = WM_USER + 100;  // 0x0464
