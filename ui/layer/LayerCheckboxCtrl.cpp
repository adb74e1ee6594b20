/*
 * Paints the box frame picked from the button state, adds four to it when checked, and shifts the
 * text past the box. A mouse release and the keyboard's Activate take the same path: toggle, then
 * post the click. Each change of the check is told to screen readers.
 */
#include "ui/layer/LayerCheckboxCtrl.h"

#include "ui/layer/Image.h"
#include "ui/layer/LayerAccessible.h"

namespace layer {

void CLayerCheckboxCtrl::SetCheck(int checked, int redraw) {
    // Setting the same value neither redraws nor notifies; a real change is told to readers even
    // when redraw is 0.
    if (checked_ == checked) return;
    checked_ = checked;
    if (redraw) Invalidate(nullptr);
    NotifyAccessibleEvent(host_, EVENT_OBJECT_STATECHANGE, this);
}

void CLayerCheckboxCtrl::Paint(HDC hdc) {
    RECT text = rect_;
    if (image_) {
        const int frameWidth = image_->GetFrameWidth();
        const int height = image_->GetHeight();
        const int y = rect_.top + (rect_.bottom - rect_.top - height) / 2;
        PaintImageFrame(hdc, image_, RECT{rect_.left, y, rect_.left + frameWidth, y + height},
                        GetState() + (checked_ ? 4 : 0));
        // For example, a checked box under the mouse uses frame 1 + 4 = 5, and with a 16-wide
        // frame the text starts 21 to the right of the left edge.
        text.left += frameWidth + 5;
    }
    PaintText(hdc, text);
}

void CLayerCheckboxCtrl::OnLButtonUp(UINT, int, int, BOOL*) {
    if (!enabled_) return;
    ClearPressed();
    Activate();
}

void CLayerCheckboxCtrl::Activate() {
    if (!enabled_) return;
    if (toggleOnClick_) SetCheck(!checked_, 1);
    PostClick();
}

}  // namespace layer
