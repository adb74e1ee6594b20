#pragma once
// A 450 x 491 layered window in the product's look that holds every kind of control: the viewer
// shows it for screenshots, the benchmark composes it.
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/LayerWindowBase.h"

namespace layer_viewer {

class ShowcaseWindow : public layer::CLayerWindowBase<ShowcaseWindow> {
public:
    // quitOnClose: closing the window ends the message loop.
    explicit ShowcaseWindow(bool quitOnClose) : quitOnClose_(quitOnClose) {}

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;
    void OnLayerCreate() override;
    // The background image control draws the background and shapes the window.
    void DrawBackground(HDC, RECT) override {}

    // Moves the progress page one step on: the next animation frame and a new position.
    void Step(unsigned long long position);

    layer::CLayerAnimateCtrl* Animation() const { return animation_; }

private:
    template <typename T>
    T* Add(int x, int y, int cx, int cy);
    // White text, left and top, wrapping, in the 14-pixel font.
    layer::CLayerLabelCtrl* AddLabel(int x, int y, int cx, int cy, const wchar_t* text);

    bool quitOnClose_;
    int nextId_ = 2000;
    layer::CLayerAnimateCtrl* animation_ = nullptr;
    layer::InstallProgressBar* progress_ = nullptr;
    layer::CLayerLabelCtrl* percent_ = nullptr;
};

}  // namespace layer_viewer
