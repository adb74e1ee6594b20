/*
 * Holds an image pointer and paints the image centred in rect_ at its own size, then the control's
 * text over it.
 */
#include "ui/layer/LayerImageCtrl.h"

#include "ui/layer/Image.h"

namespace layer {

void CLayerImageCtrl::SetImage(CImage* image, int redraw) {
    if (image_ == image) return;
    image_ = image;
    // Only with kStyleSizeToImage and a non-null image does the rectangle take the image's size,
    // keeping its top-left corner.
    if ((style_ & kStyleSizeToImage) && image_) {
        rect_.right = rect_.left + image_->GetWidth();
        rect_.bottom = rect_.top + image_->GetHeight();
    }
    if (redraw) Invalidate(nullptr);
}

void CLayerImageCtrl::Paint(HDC hdc) {
    if (image_) {
        const int width = image_->GetWidth();
        const int height = image_->GetHeight();
        // Example: a rectangle 100 wide at left 10 with a 40-wide image gives x = 10 + 30 = 40. An
        // image wider than the rectangle gets a negative offset and overhangs both sides.
        const int x = rect_.left + (rect_.right - rect_.left - width) / 2;
        const int y = rect_.top + (rect_.bottom - rect_.top - height) / 2;
        const RECT device = ToPaint(RECT{x, y, x + width, y + height});
        DrawImage(hdc, image_, device.left, device.top, device.right - device.left, device.bottom - device.top, 0, 0,
                  width, height, DpiScale(GetDpi()));
    }
    PaintText(hdc, rect_);
}

}  // namespace layer
