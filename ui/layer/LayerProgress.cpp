#include "ui/layer/LayerProgress.h"

#include <gdiplus.h>

#include "ui/layer/Drawing.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerAccessible.h"

namespace layer {

void CLayerProgress::SetPos(unsigned long long pos, int redraw) {
    if (pos_ == pos) return;
    const int percentBefore = GetPercent();
    const Extents drawn = DrawnExtents();
    pos_ = pos;
    if (redraw && !(DrawnExtents() == drawn)) Invalidate(nullptr);
    // Readers hear the whole percents the page shows, not every step between them.
    if (GetPercent() != percentBefore) NotifyAccessibleEvent(host_, EVENT_OBJECT_VALUECHANGE, this);
}

void CLayerProgress::SetRange(unsigned long long range, int redraw) {
    if (range_ == range) return;
    const Extents drawn = DrawnExtents();
    range_ = range;
    if (redraw && !(DrawnExtents() == drawn)) Invalidate(nullptr);
}

void CLayerProgress::SetTrackImage(CImage* image, int cut1, int cut2) {
    trackImage_ = image;
    cut1_ = cut1;
    cut2_ = cut2;
}

void CLayerProgress::Paint(HDC hdc) {
    const int dpi = GetDpi();
    if (trackImage_)
        DrawThreePartH(hdc, trackImage_, rect_, cut1_, cut2_, dpi);
    else if (trackColor_ != static_cast<COLORREF>(-1))
        FillColor(hdc, ToDevice(rect_, dpi), trackColor_, 254);

    const int width = CLayerProgress::DrawnExtents().flat;
    if (width < 0) return;
    if (fillColor_ != static_cast<COLORREF>(-1)) {
        RECT filled = {rect_.left, rect_.top, rect_.left + width, rect_.bottom};
        FillColor(hdc, ToDevice(filled, dpi), fillColor_, 254);
    }
}

CLayerProgress::Extents CLayerProgress::DrawnExtents() {
    Extents extents;
    if (range_ == 0) return extents;
    const unsigned long long p = pos_ < range_ ? pos_ : range_;
    double ratio = static_cast<double>(p) / static_cast<double>(range_);
    if (ratio < 0.01) ratio = 0.01;
    const int width = static_cast<int>((rect_.right - rect_.left) * ratio);
    extents.flat = width < 0 ? 0 : width;
    return extents;
}

CLayerProgress::Extents InstallProgressBar::DrawnExtents() {
    Extents extents = CLayerProgress::DrawnExtents();
    // A zero range would divide by zero; it shows the track only, like position 0.
    if (pos_ == 0 || range_ == 0) return extents;
    double ratio = static_cast<double>(pos_) / static_cast<double>(static_cast<float>(range_));
    // Past the range the bar is full rather than running out of its track.
    if (ratio > 1.0) ratio = 1.0;
    // In device pixels, as the bar is drawn: at any DPI a change of one pixel is redrawn.
    const RECT device = ToDevice(rect_, GetDpi());
    extents.bar = static_cast<int>((device.right - device.left) * ratio);
    return extents;
}

void InstallProgressBar::Paint(HDC hdc) {
    CLayerProgress::Paint(hdc);
    const int end = DrawnExtents().bar;
    if (end < 0) return;

    // Drawn in device pixels: the corners keep their round at any DPI.
    const RECT device = ToPaint(rect_);
    const int l = device.left, t = device.top, r = device.right, b = device.bottom;
    const int d = ToDevice(6, GetDpi());  // the corner's diameter
    Gdiplus::LinearGradientBrush brush(Gdiplus::Point(l, t), Gdiplus::Point(r, b), Gdiplus::Color(0xFFCC0000),
                                       Gdiplus::Color(0xFFF24A4A));
    brush.SetWrapMode(Gdiplus::WrapModeTile);
    Gdiplus::Graphics graphics(hdc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    const int x = l + end - d;
    Gdiplus::GraphicsPath path;
    path.AddArc(l, t, d, d, 180.0f, 90.0f);
    path.AddArc(x, t, d, d, 270.0f, 90.0f);
    path.AddArc(x, b - d, d, d, 0.0f, 90.0f);
    path.AddArc(l, b - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
    graphics.FillPath(&brush, &path);
}

}  // namespace layer
