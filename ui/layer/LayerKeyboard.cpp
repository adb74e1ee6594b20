#include "ui/layer/LayerKeyboard.h"

#include "ui/layer/LayerButtonCtrl.h"

namespace layer {

namespace {

// The key was already down: an auto-repeat presses nothing a second time.
bool IsRepeat(LPARAM lParam) { return (lParam & (1 << 30)) != 0; }

// The keyboard is in use: this window draws its cue now, and the system tells the rest of the tree
// (and keeps the state for WM_QUERYUISTATE).
void ShowFocusCues(HWND hwnd, CLayerControlRootView& rootView) {
    rootView.ShowFocusCue(true);
    ::SendMessageW(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

BOOL Press(HWND hwnd, CLayerControlRootView& rootView, CLayerButtonCtrl* button) {
    if (!button) return FALSE;
    ShowFocusCues(hwnd, rootView);
    button->Activate();
    return TRUE;
}

}  // namespace

void HideFocusCues(HWND hwnd) { ::SendMessageW(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0); }

BOOL RouteKeyboard(HWND hwnd, CLayerControlRootView& rootView, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_UPDATEUISTATE) {
        // UIS_INITIALIZE (the system's guess from the last input) leaves the cue as it is: it shows
        // once this window is worked with the keyboard.
        if (HIWORD(wParam) & UISF_HIDEFOCUS) {
            if (LOWORD(wParam) == UIS_SET) rootView.ShowFocusCue(false);
            if (LOWORD(wParam) == UIS_CLEAR) rootView.ShowFocusCue(true);
        }
        return FALSE;
    }
    if (msg != WM_KEYDOWN) return FALSE;
    switch (wParam) {
        case VK_TAB:
            rootView.MoveFocus(::GetKeyState(VK_SHIFT) < 0);
            ShowFocusCues(hwnd, rootView);
            return TRUE;
        case VK_SPACE:
            if (!IsRepeat(lParam)) Press(hwnd, rootView, AsButton(rootView.GetFocusedControl()));
            return TRUE;
        case VK_RETURN:
            return IsRepeat(lParam) || Press(hwnd, rootView, rootView.ButtonWithRole(KeyRole::kDefault));
        case VK_ESCAPE:
            return IsRepeat(lParam) || Press(hwnd, rootView, rootView.ButtonWithRole(KeyRole::kCancel));
        default:
            return FALSE;
    }
}

}  // namespace layer
