#include "ui/layer/LayerAnimateCtrl.h"

#include "ui/layer/Image.h"
#include "ui/layer/LayerWindow.h"

namespace layer {

void CLayerAnimateCtrl::SetStrip(CImage* strip, int intervalMs, int loop) {
    if (!strip) return;
    strip_ = strip;
    frameCount_ = strip->GetFrameCount();
    interval_ = intervalMs < 20 ? 20 : intervalMs > 30000 ? 30000 : intervalMs;
    loop_ = loop;
}

void CLayerAnimateCtrl::Start() {
    if (running_) return;
    currentFrame_ = 0;
    running_ = 1;
    timerId_ = id_;
    if (owner_) owner_->SetTimer(static_cast<UINT>(id_), static_cast<UINT>(interval_));
    Invalidate(nullptr);
}

void CLayerAnimateCtrl::Stop() {
    if (!running_) return;
    currentFrame_ = 0;
    running_ = 0;
    timerId_ = -1;
    if (owner_) owner_->KillTimer(static_cast<UINT>(id_));
    Invalidate(nullptr);
}

void CLayerAnimateCtrl::OnDestroy() {
    if (!running_) return;
    running_ = 0;
    timerId_ = -1;
    if (owner_) owner_->KillTimer(static_cast<UINT>(id_));
}

void CLayerAnimateCtrl::OnTimer(UINT) {
    if (!running_) return;
    const int shown = currentFrame_;
    if (currentFrame_ + 1 < frameCount_) {
        ++currentFrame_;
    } else if (loop_) {
        currentFrame_ = 0;
    } else {
        Stop();  // which redraws: the idle image replaces the last frame
        return;
    }
    // A tick that lands on the frame already shown (a strip of one frame) leaves the picture as it is.
    if (visible_ && currentFrame_ != shown) Invalidate(nullptr);
}

void CLayerAnimateCtrl::Paint(HDC hdc) {
    CImage* image = running_ ? strip_ : idleImage_ ? idleImage_ : strip_;
    PaintImageFrame(hdc, image, rect_, running_ ? currentFrame_ : 0);
}

}  // namespace layer
