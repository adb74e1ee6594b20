#pragma once
// The root of a window's control tree: receives the window's mouse, cursor and timer messages in
// window coordinates and routes them to the control under the pointer (or the pressed one).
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

    void OnSetCursor(HWND hwnd, UINT hitTest, UINT mouseMsg, BOOL* handled) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseEnter(UINT, int, int) override {}
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, int x, int y, BOOL* handled) override;
    void OnLButtonUp(UINT flags, int x, int y, BOOL* handled) override;
    void OnLButtonDblClk(UINT flags, int x, int y, BOOL* handled) override;
    void OnRButtonDown(UINT, int, int, BOOL*) override {}
    void OnRButtonUp(UINT, int, int, BOOL*) override {}

private:
    void UpdateToolTip(ILayerControl* control);
    void HideToolTip();
    void PressAt(UINT flags, int x, int y, BOOL* handled, bool doubleClick);

    ILayerControl* hot_ = nullptr;
    ILayerControl* pressedControl_ = nullptr;
};

}  // namespace layer
