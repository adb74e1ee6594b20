#pragma once
// The root of a window's control tree: receives the window's mouse, cursor and timer messages in
// window coordinates and routes them to the control under the pointer (or the pressed one). It also
// keeps the keyboard focus and draws its cue.
#include <vector>

#include "ui/layer/Dpi.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerControlGroup.h"

namespace layer {

class CLayerControlRootView : public CLayerControlGroup {
public:
    CLayerControlRootView() {
        type_ = kLayerRootView;
        id_ = -1;
    }

    ILayerControl* GetParent() override { return nullptr; }
    void SetParent(ILayerControl*) override {}
    ILayerControl* GetHotControl() override { return hot_; }
    void SetHotControl(ILayerControl* control) override { hot_ = control; }
    ILayerControl* GetPressedControl() override { return pressedControl_; }
    void SetPressedControl(ILayerControl* control) override { pressedControl_ = control; }
    ILayerControl* GetRootView() override { return this; }

    // The DPI the tree is shown at: its logical units times DpiScale are the window's pixels. Set by
    // the window; 96 for a tree without one.
    int GetDpi() const { return dpi_; }
    void SetDpi(int dpi) { dpi_ = dpi; }

    void OnSetCursor(HWND hwnd, UINT hitTest, UINT mouseMsg, BOOL* handled) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseEnter(UINT, int, int) override {}
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, int x, int y, BOOL* handled) override;
    void OnLButtonUp(UINT flags, int x, int y, BOOL* handled) override;
    void OnLButtonDblClk(UINT flags, int x, int y, BOOL* handled) override;
    void OnRButtonDown(UINT, int, int, BOOL*) override {}
    void OnRButtonUp(UINT, int, int, BOOL*) override {}
    // The tree, then the focus cue over it.
    void Paint(HDC hdc) override;

    // The controls Tab visits now: shown, enabled buttons and check boxes in reading order (top to
    // bottom, then left to right).
    std::vector<ILayerControl*> FocusOrder();
    // The control Tab, Space or a click reached last; while it cannot take the focus (hidden with its
    // page, disabled) the default button of what is shown stands in. Null when there is neither.
    ILayerControl* GetFocusedControl();
    void SetFocusedControl(ILayerControl* control);
    // Tab (Shift+Tab: backward) from the focused control, wrapping; answers the new one.
    ILayerControl* MoveFocus(bool backward);
    // The first button of the focus order with the role, or null.
    CLayerButtonCtrl* ButtonWithRole(KeyRole role);
    void ShowFocusCue(bool show);
    bool IsFocusCueShown() const { return focusCueShown_; }
    // A control leaves the tree (null: all of them): the focus must not point into it.
    void ForgetFocus(ILayerControl* removed);

private:
    void InvalidateFocusCue(ILayerControl* control);

    void UpdateToolTip(ILayerControl* control);
    void HideToolTip();
    void PressAt(UINT flags, int x, int y, BOOL* handled, bool doubleClick);

    ILayerControl* hot_ = nullptr;
    ILayerControl* pressedControl_ = nullptr;
    ILayerControl* focused_ = nullptr;
    bool focusCueShown_ = false;
    int dpi_ = kLogicalDpi;
};

}  // namespace layer
