#pragma once
// The keyboard side of a window with a control tree, shared by the window base and the message box:
// Tab and Shift+Tab move the focus over the tree's buttons and check boxes in reading order, Space
// presses the focused one, Enter and Esc press the buttons that carry those roles. The focus cue
// follows Windows' rule: hidden until the user works the window with the keyboard, and told to
// every window of the tree through WM_CHANGEUISTATE / WM_UPDATEUISTATE.
#include <windows.h>

#include "ui/layer/LayerControlRootView.h"

namespace layer {

// Answers TRUE when it handled msg (its result is 0). WM_UPDATEUISTATE is looked at and left to the
// default processing, which keeps the system's copy of the state.
BOOL RouteKeyboard(HWND hwnd, CLayerControlRootView& rootView, UINT msg, WPARAM wParam, LPARAM lParam);

// For a new window that draws its own focus cue: hidden until the keyboard is used.
void HideFocusCues(HWND hwnd);

}  // namespace layer
