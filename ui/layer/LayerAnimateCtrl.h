#pragma once
// A sprite animation: frames of a strip on a window timer whose id is the control's id, and an
// idle image while stopped.
#include "ui/layer/LayerControlBase.h"

namespace layer {

class CImage;

class CLayerAnimateCtrl : public CLayerControlBase {
public:
    CLayerAnimateCtrl() : CLayerControlBase(kLayerAnimate) {}

    // The interval is limited to 20..30000 ms; a null strip is refused.
    void SetStrip(CImage* strip, int intervalMs, int loop);
    void SetIdleImage(CImage* image) { idleImage_ = image; }
    void Start();
    void Stop();

    int IsRunning() const { return running_; }
    int GetCurrentFrame() const { return currentFrame_; }
    int GetInterval() const { return interval_; }
    int GetFrameCount() const { return frameCount_; }

    void OnTimer(UINT id) override;
    // A removed animation gives its window timer back.
    void OnDestroy() override;
    void Paint(HDC hdc) override;
    void OnLButtonUp(UINT, int, int, BOOL*) override { PostClick(); }

private:
    CImage* strip_ = nullptr;
    CImage* idleImage_ = nullptr;
    int frameCount_ = 0;
    int interval_ = 100;
    int loop_ = 1;
    int currentFrame_ = 0;
    int running_ = 0;
};

}  // namespace layer
