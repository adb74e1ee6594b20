#pragma once
// Progress bars: CLayerProgress (a three-part track image or colour, and a flat fill) and
// InstallProgressBar (the red gradient bar with rounded ends over the same track).
#include <windows.h>

#include "ui/layer/LayerControlBase.h"

namespace layer {

class CImage;

class CLayerProgress : public CLayerControlBase {
public:
    CLayerProgress() : CLayerControlBase(kLayerProgress) {}

    virtual void SetPos(unsigned long long pos, int redraw);
    void SetRange(unsigned long long range, int redraw);
    unsigned long long GetPos() const { return pos_; }
    unsigned long long GetRange() const { return range_; }
    // The whole percent the bar shows (0 with an empty range).
    int GetPercent() const { return range_ ? static_cast<int>((pos_ > range_ ? range_ : pos_) * 100 / range_) : 0; }
    void SetTrackImage(CImage* image, int cut1, int cut2);
    void SetTrackColor(COLORREF color) { trackColor_ = color; }
    void SetFillColor(COLORREF color) { fillColor_ = color; }

    void Paint(HDC hdc) override;

protected:
    // What Paint draws depends on the position and range only through these pixel extents
    // (-1: not drawn): a change that keeps them keeps the picture and is not redrawn.
    struct Extents {
        int flat = -1;  // the flat fill's width
        int bar = -1;   // where the gradient bar ends, from the left edge
        bool operator==(const Extents& other) const { return flat == other.flat && bar == other.bar; }
    };
    virtual Extents DrawnExtents();

    CImage* trackImage_ = nullptr;
    int cut1_ = 0;
    int cut2_ = 0;
    COLORREF trackColor_ = static_cast<COLORREF>(-1);
    COLORREF fillColor_ = static_cast<COLORREF>(-1);
    unsigned long long range_ = 100;
    unsigned long long pos_ = 0;
};

class InstallProgressBar : public CLayerProgress {
public:
    void Paint(HDC hdc) override;

protected:
    Extents DrawnExtents() override;
};

}  // namespace layer
