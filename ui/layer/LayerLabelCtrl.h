#pragma once
// A text label (vertically centred, left-aligned by default). It drags the window unless it is
// made clickable, and then posts a click.
#include "ui/layer/LayerControlBase.h"

namespace layer {

class CLayerLabelCtrl : public CLayerControlBase {
public:
    CLayerLabelCtrl() : CLayerControlBase(kLayerLabel) { format_ = 0x1001; }

    void Paint(HDC hdc) override { PaintText(hdc, rect_); }
    void OnLButtonUp(UINT, int, int, BOOL*) override {
        if (clickable_) PostClick();
    }
};

}  // namespace layer
