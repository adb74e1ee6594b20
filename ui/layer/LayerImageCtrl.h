#pragma once
// An image at its natural size, centred in the rectangle, with optional text over it.
#include "ui/layer/LayerControlBase.h"

namespace layer {

class CImage;

class CLayerImageCtrl : public CLayerControlBase {
public:
    CLayerImageCtrl() : CLayerControlBase(kLayerImage) {}

    // With kStyleSizeToImage the rectangle takes the image's size (no OnRectChanged).
    void SetImage(CImage* image, int redraw);
    CImage* GetImage() const { return image_; }

    void Paint(HDC hdc) override;
    void OnLButtonUp(UINT, int, int, BOOL*) override {
        if (clickable_) PostClick();
    }

private:
    CImage* image_ = nullptr;
};

}  // namespace layer
