#pragma once
// A push button: a face strip with the frames normal, hover, pressed, disabled, and centred text.
// A press always ends in a click, wherever the button is released.
#include "ui/layer/LayerControlBase.h"

namespace layer {

class CImage;

class CLayerButtonCtrl : public CLayerControlBase {
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    CLayerButtonCtrl() : CLayerControlBase(kLayerButton) { dragThrough_ = 0; }

    void SetImage(CImage* image) { image_ = image; }
    CImage* GetImage() const { return image_; }
    int GetState() const;

    void Paint(HDC hdc) override;
    void OnMouseEnter(UINT flags, int x, int y) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, int x, int y, BOOL* handled) override;
    void OnLButtonUp(UINT flags, int x, int y, BOOL* handled) override;

protected:
    void SetHover();
    void ClearPressed();

    CImage* image_ = nullptr;
};

}  // namespace layer
