#include "ui/layer/LayerControlRootView.h"

#include "ui/layer/LayerWindow.h"

namespace layer {

void CLayerControlRootView::OnSetCursor(HWND, UINT, UINT, BOOL* handled) {
    if (hot_ && hot_->GetCursor()) {
        ::SetCursor(hot_->GetCursor());
        *handled = TRUE;
    } else {
        *handled = FALSE;
    }
}

void CLayerControlRootView::HideToolTip() {
    if (owner_) owner_->SetToolTip(FALSE, std::wstring());
}

void CLayerControlRootView::UpdateToolTip(ILayerControl* control) {
    if (!owner_) return;
    if (control->HasToolTip()) {
        std::wstring text;
        control->GetToolTipText(&text);
        owner_->SetToolTip(!text.empty(), text);
    } else {
        owner_->SetToolTip(FALSE, std::wstring());
    }
}

void CLayerControlRootView::OnMouseMove(UINT flags, int x, int y) {
    ILayerControl* control = HitTest(x, y);
    POINT window = {x, y};
    if (control != hot_) {
        if (hot_) {
            hot_->OnMouseLeave();
            HideToolTip();
        }
        if (control) {
            POINT local;
            control->PointToLocal(&local, &window);
            control->OnMouseEnter(flags, local.x, local.y);
            UpdateToolTip(control);
        }
        hot_ = control;
    } else if (control) {
        POINT local;
        control->PointToLocal(&local, &window);
        control->OnMouseMove(flags, local.x, local.y);
        UpdateToolTip(control);
    }
}

void CLayerControlRootView::OnMouseLeave() {
    if (hot_ != pressedControl_) {
        if (hot_) hot_->OnMouseLeave();
        if (pressedControl_) pressedControl_->OnMouseLeave();
    } else if (hot_) {
        hot_->OnMouseLeave();
    }
    hot_ = nullptr;
    pressedControl_ = nullptr;
    HideToolTip();
}

void CLayerControlRootView::PressAt(UINT flags, int x, int y, BOOL* handled, bool doubleClick) {
    ILayerControl* control = HitTest(x, y);
    if (!control || !control->IsEnabled()) return;
    POINT window = {x, y}, local;
    control->PointToLocal(&local, &window);
    if (doubleClick)
        control->OnLButtonDblClk(flags, local.x, local.y, handled);
    else
        control->OnLButtonDown(flags, local.x, local.y, handled);
    pressedControl_ = control;
}

void CLayerControlRootView::OnLButtonDown(UINT flags, int x, int y, BOOL* handled) {
    PressAt(flags, x, y, handled, false);
}

void CLayerControlRootView::OnLButtonDblClk(UINT flags, int x, int y, BOOL* handled) {
    PressAt(flags, x, y, handled, true);
}

void CLayerControlRootView::OnLButtonUp(UINT flags, int x, int y, BOOL* handled) {
    if (!pressedControl_) return;
    ILayerControl* control = pressedControl_;
    pressedControl_ = nullptr;
    POINT window = {x, y}, local;
    control->PointToLocal(&local, &window);
    control->OnLButtonUp(flags, local.x, local.y, handled);
}

}  // namespace layer
