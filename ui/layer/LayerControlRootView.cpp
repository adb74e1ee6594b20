/*
 * Routes the window's mouse input through the control tree and keeps the keyboard focus.
 * OnMouseMove hit-tests each point and moves hot_ with enter and leave calls and the tool tip. A
 * press records pressedControl_, so the matching button-up reaches that control wherever the
 * pointer is. Paint draws the focus cue after the tree. focused_ counts only while FocusOrder
 * still lists it; otherwise the default button stands in, so SetFocusedControl compares the
 * effective control before and after to decide what to repaint and announce.
 */
#include "ui/layer/LayerControlRootView.h"

#include <algorithm>
#include <cstddef>

#include "ui/layer/Drawing.h"
#include "ui/layer/LayerAccessible.h"
#include "ui/layer/LayerWindow.h"

namespace layer {

// Only the hot control's own cursor is applied; with none, handled stays FALSE so the window's
// default cursor handling runs.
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
        // Empty text hides the tip instead of showing an empty one.
        owner_->SetToolTip(!text.empty(), text);
    } else {
        owner_->SetToolTip(FALSE, std::wstring());
    }
}

void CLayerControlRootView::OnMouseMove(UINT flags, int x, int y) {
    ILayerControl* control = HitTest(x, y);
    POINT window = {x, y};
    // On a change the old hot control is left (and its tip hidden) before the new one is entered.
    // Further moves inside the same control reach it as OnMouseMove, each time converted to its
    // local coordinates.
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
    // When hot and pressed are the same control it gets one leave, not two. Both references are
    // then cleared, so a button-up after the pointer left the window reaches no control.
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
    // A miss or a disabled control changes neither pressedControl_ nor the focus.
    if (!control || !control->IsEnabled()) return;
    POINT window = {x, y}, local;
    control->PointToLocal(&local, &window);
    if (doubleClick)
        control->OnLButtonDblClk(flags, local.x, local.y, handled);
    else
        control->OnLButtonDown(flags, local.x, local.y, handled);
    pressedControl_ = control;
    // A pressed button takes the focus, as a system button does.
    if (AsButton(control)) SetFocusedControl(control);
}

void CLayerControlRootView::OnLButtonDown(UINT flags, int x, int y, BOOL* handled) {
    PressAt(flags, x, y, handled, false);
}

void CLayerControlRootView::OnLButtonDblClk(UINT flags, int x, int y, BOOL* handled) {
    PressAt(flags, x, y, handled, true);
}

void CLayerControlRootView::OnLButtonUp(UINT flags, int x, int y, BOOL* handled) {
    // The up goes to the control that took the down, not the one now under the pointer.
    // pressedControl_ is cleared before the call, so each press delivers at most one up.
    if (!pressedControl_) return;
    ILayerControl* control = pressedControl_;
    pressedControl_ = nullptr;
    POINT window = {x, y}, local;
    control->PointToLocal(&local, &window);
    control->OnLButtonUp(flags, local.x, local.y, handled);
}

void CLayerControlRootView::Paint(HDC hdc) {
    CLayerControlGroup::Paint(hdc);
    // The cue is drawn over the tree in device pixels: the focused control's window rectangle is
    // scaled by dpi_.
    if (!visible_ || !focusCueShown_) return;
    if (ILayerControl* focused = GetFocusedControl()) {
        RECT rect;
        focused->GetWindowRect(&rect);
        DrawFocusCue(hdc, ToDevice(rect, dpi_), dpi_);
    }
}

std::vector<ILayerControl*> CLayerControlRootView::FocusOrder() {
    std::vector<ILayerControl*> order;
    CollectFocusable(&order);
    // stable_sort keeps tree order for controls with the same top-left corner. Example: tops 10,
    // 10, 5 with lefts 50, 20, 0 sort to the third, then the second, then the first.
    std::stable_sort(order.begin(), order.end(), [](ILayerControl* a, ILayerControl* b) {
        RECT ra, rb;
        a->GetWindowRect(&ra);
        b->GetWindowRect(&rb);
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    return order;
}

ILayerControl* CLayerControlRootView::GetFocusedControl() {
    const std::vector<ILayerControl*> order = FocusOrder();
    // focused_ is used only while it is still in the focus order. A hidden or disabled one falls
    // back to the first default-role button.
    if (focused_ && std::find(order.begin(), order.end(), focused_) != order.end()) return focused_;
    for (ILayerControl* control : order)
        if (AsButton(control)->GetKeyRole() == KeyRole::kDefault) return control;
    return nullptr;
}

void CLayerControlRootView::SetFocusedControl(ILayerControl* control) {
    ILayerControl* before = GetFocusedControl();
    focused_ = control;
    ILayerControl* after = GetFocusedControl();
    // Comparing the effective focus avoids repaints and events when nothing visible changes. An
    // example is focusing a control that cannot take the focus while the default button already
    // stands in.
    if (before == after) return;
    InvalidateFocusCue(before);
    InvalidateFocusCue(after);
    // Readers follow the focus of the window that has the keyboard only.
    if (after && host_ && ::GetFocus() == host_) NotifyAccessibleEvent(host_, EVENT_OBJECT_FOCUS, after);
}

ILayerControl* CLayerControlRootView::MoveFocus(bool backward) {
    const std::vector<ILayerControl*> order = FocusOrder();
    if (order.empty()) return nullptr;
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    // When the effective focus is null or not in the order, at equals count: Tab starts at the
    // first control and Shift+Tab at the last. Otherwise adding count - 1 steps back with wrap:
    // with 3 controls and at 0, backward gives (0 + 2) % 3 = 2.
    const auto at = std::find(order.begin(), order.end(), GetFocusedControl()) - order.begin();
    std::ptrdiff_t next;
    if (at == count)
        next = backward ? count - 1 : 0;
    else
        next = (at + (backward ? count - 1 : 1)) % count;
    SetFocusedControl(order[static_cast<size_t>(next)]);
    return order[static_cast<size_t>(next)];
}

CLayerButtonCtrl* CLayerControlRootView::ButtonWithRole(KeyRole role) {
    for (ILayerControl* control : FocusOrder())
        if (AsButton(control)->GetKeyRole() == role) return AsButton(control);
    return nullptr;
}

void CLayerControlRootView::ShowFocusCue(bool show) {
    // Only a real change repaints the cue area.
    if (focusCueShown_ == show) return;
    focusCueShown_ = show;
    InvalidateFocusCue(GetFocusedControl());
}

void CLayerControlRootView::ForgetFocus(ILayerControl* removed) {
    // Null removes every control; otherwise only a removed focused control or one of its groups.
    if (!removed) {
        focused_ = nullptr;
        return;
    }
    // Walks up from the focused control through its parents, so removing a group that contains the
    // focus clears it as well.
    for (ILayerControl* control = focused_; control; control = control->GetParent())
        if (control == removed) {
            focused_ = nullptr;
            return;
        }
}

void CLayerControlRootView::InvalidateFocusCue(ILayerControl* control) {
    if (!control || !owner_) return;
    RECT rect;
    control->GetWindowRect(&rect);
    ::InflateRect(&rect, kFocusCueMargin + 1, kFocusCueMargin + 1);
    owner_->Invalidate(new RECT(rect), FALSE);
}

}  // namespace layer
