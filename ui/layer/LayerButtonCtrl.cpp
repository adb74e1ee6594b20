/*
 * Keeps a button's hover and pressed flags in step with the mouse and redraws only when a flag
 * changes. Those flags and the enabled flag pick the face frame that is painted under the text. A
 * left-button release clears the press and posts the click, while the keyboard's Activate posts it
 * only when the button is enabled.
 */
#include "ui/layer/LayerButtonCtrl.h"

#include "ui/layer/Image.h"

namespace layer {

// Disabled comes before pressed and pressed comes before hover, so a disabled button under a held
// mouse still shows frame 3.
int CLayerButtonCtrl::GetState() const {
    if (!enabled_) return kDisabled;
    if (pressed_) return kPressed;
    if (hover_) return kHover;
    return kNormal;
}

void CLayerButtonCtrl::Paint(HDC hdc) {
    PaintImageFrame(hdc, image_, rect_, GetState());
    PaintText(hdc, rect_);
}

void CLayerButtonCtrl::SetHover() {
    // Mouse moves arrive over and over while the pointer stays inside; the early return keeps them
    // from invalidating the button each time.
    if (hover_) return;
    hover_ = 1;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::ClearPressed() {
    if (!pressed_) return;
    pressed_ = 0;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::OnMouseEnter(UINT, int, int) { SetHover(); }
void CLayerButtonCtrl::OnMouseMove(UINT, int, int) { SetHover(); }

void CLayerButtonCtrl::OnMouseLeave() {
    if (!hover_) return;
    hover_ = 0;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::OnLButtonDown(UINT, int, int, BOOL*) {
    if (pressed_) return;
    pressed_ = 1;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::Activate() {
    if (enabled_) PostClick();
}

void CLayerButtonCtrl::OnLButtonUp(UINT, int, int, BOOL*) {
    ClearPressed();
    PostClick();
}

}  // namespace layer
