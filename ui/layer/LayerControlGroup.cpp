/*
 * Holds an ordered list of child controls with an id index, and passes painting, hit tests, timers
 * and the focus and reader lists through them, recursing into child groups. List order is paint
 * order: later children paint over earlier ones, so hit tests and timers walk from the back. A
 * child takes part only when it passes PassesPage and is visible. Removing children first clears
 * the root view's hot, pressed and focus references to them, then gives each one OnDestroy and
 * releases it.
 */
#include "ui/layer/LayerControlGroup.h"

#include <algorithm>

#include "base/GdiOwners.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerWindow.h"

namespace layer {

CLayerControlGroup::~CLayerControlGroup() {
    // Children not released through OnDestroy (a group deleted directly) still belong to it.
    for (ILayerControl* child : children_) child->Release();
}

// The child's parent becomes this group, so its rectangle is read relative to the group's corner;
// from here on the group's destructor or removal releases it.
void CLayerControlGroup::AddChild(ILayerControl* child, int) {
    if (!child) return;
    child->SetParent(this);
    children_.push_back(child);
    idMap_.emplace(child->GetID(), child);  // the first child with an id keeps it
}

// A null child clears the hot and pressed controls whatever they are, and ForgetFocus gets the
// same null. Nothing happens when no root view is above this group.
void CLayerControlGroup::ForgetInRoot(ILayerControl* child) {
    ILayerControl* rootControl = GetRootView();
    if (!rootControl) return;
    auto* root = static_cast<CLayerControlGroup*>(rootControl);
    if (!child || root->GetHotControl() == child) root->SetHotControl(nullptr);
    if (!child || root->GetPressedControl() == child) root->SetPressedControl(nullptr);
    static_cast<CLayerControlRootView*>(rootControl)->ForgetFocus(child);
}

void CLayerControlGroup::RemoveChild(ILayerControl* child, int release, int redraw) {
    if (!child) return;
    // The root forgets the child even when it then turns out not to be in this list.
    ForgetInRoot(child);
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    auto mapped = idMap_.find(child->GetID());
    if (mapped != idMap_.end() && mapped->second == child) {
        // For example, with children A and B both having id 5, removing A leaves B as the one
        // found by id 5.
        idMap_.erase(mapped);
        // A later child with the same id takes the freed entry.
        for (ILayerControl* other : children_)
            if (other->GetID() == child->GetID()) {
                idMap_.emplace(other->GetID(), other);
                break;
            }
    }
    // With release 0 nothing is destroyed: the child is out of the list and the caller holds it.
    if (release) {
        child->OnDestroy();
        child->Release();
    }
    if (redraw) InvalidateAll();
}

void CLayerControlGroup::RemoveChildByID(int id, int release, int redraw) {
    // Only the child held in the map is removed; with two children of the same id, that is the one
    // added first.
    auto it = idMap_.find(id);
    if (it != idMap_.end()) RemoveChild(it->second, release, redraw);
}

void CLayerControlGroup::RemoveAllChildren(int redraw) {
    ForgetInRoot(nullptr);
    std::vector<ILayerControl*> children;
    // The list is swapped out before any child is destroyed, so a child's OnDestroy finds this
    // group already empty.
    children.swap(children_);
    idMap_.clear();
    for (ILayerControl* child : children) {
        child->OnDestroy();
        child->Release();
    }
    if (redraw) InvalidateAll();
}

ILayerControl* CLayerControlGroup::GetChildByID(int id) {
    auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second;
}

// x and y are window coordinates. The walk starts from the last child, so the topmost child wins.
// A hit on a child group returns whatever that group finds at the point, which may be null: a
// group's own background never counts as a hit.
ILayerControl* CLayerControlGroup::HitTest(int x, int y) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        ILayerControl* child = *it;
        if (!PassesPage(child) || !child->IsVisible() || !child->PtInControl(x, y)) continue;
        if (child->GetType() == kLayerGroup) return static_cast<CLayerControlGroup*>(child)->HitTest(x, y);
        return child;
    }
    return nullptr;
}

// Collects enabled buttons and check boxes in list order and enters groups; disabled and other
// controls are left out.
void CLayerControlGroup::CollectFocusable(std::vector<ILayerControl*>* out) {
    for (ILayerControl* child : children_) {
        if (!PassesPage(child) || !child->IsVisible()) continue;
        if (child->GetType() == kLayerGroup)
            static_cast<CLayerControlGroup*>(child)->CollectFocusable(out);
        else if (AsButton(child) && child->IsEnabled())
            out->push_back(child);
    }
}

// Collects every shown control that is not a group, in list order, with groups entered.
void CLayerControlGroup::CollectShown(std::vector<ILayerControl*>* out) {
    for (ILayerControl* child : children_) {
        if (!PassesPage(child) || !child->IsVisible()) continue;
        if (child->GetType() == kLayerGroup)
            static_cast<CLayerControlGroup*>(child)->CollectShown(out);
        else
            out->push_back(child);
    }
}

// Depth-first and blind to page and visibility, unlike the lists above. A group's own id is
// checked before its children, and the first match in list order wins. GetChildByID, by contrast,
// looks only at direct children.
ILayerControl* CLayerControlGroup::FindDescendant(int id) {
    for (ILayerControl* child : children_) {
        if (child->GetID() == id) return child;
        if (child->GetType() == kLayerGroup)
            if (ILayerControl* found = static_cast<CLayerControlGroup*>(child)->FindDescendant(id)) return found;
    }
    return nullptr;
}

void CLayerControlGroup::PaintBackground(HDC hdc) {
    // A colour of -1 means no fill; the image, when there is one, is drawn over the fill.
    if (backgroundColor_ != static_cast<COLORREF>(-1)) FillColor(hdc, ToPaint(rect_), backgroundColor_, 254);
    PaintImageFrame(hdc, backgroundImage_, rect_, 0);
}

ILayerControl* CLayerControlGroup::GetRootView() {
    ILayerControl* control = this;
    while (control && control->GetType() != kLayerRootView) control = control->GetParent();
    return control;
}

void CLayerControlGroup::SetPage(int page, int redraw) {
    // Redraws the whole group when asked, even if the page did not change.
    page_ = page;
    if (redraw) InvalidateAll();
}

void CLayerControlGroup::OnTimer(UINT id) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        ILayerControl* child = *it;
        if (!PassesPage(child) || !child->IsVisible()) continue;
        // Hidden or off-page children miss their ticks. Child groups get every tick and filter it
        // themselves, so an animation with id 7 inside a nested group still receives timer 7.
        if (child->GetType() == kLayerGroup || child->GetTimerID() == static_cast<int>(id)) child->OnTimer(id);
    }
}

void CLayerControlGroup::Paint(HDC hdc) {
    if (!visible_) return;
    PaintBackground(hdc);
    if (children_.empty()) return;
    // The children's rectangles are relative to this group's corner; the viewport moves there.
    const int dpi = GetDpi();
    const RECT device = ToDevice(rect_, dpi);
    POINT oldOrigin;
    ::OffsetViewportOrgEx(hdc, device.left, device.top, &oldOrigin);
    const bool frames = owner_ && owner_->GetShowFrames();
    for (ILayerControl* child : children_) {
        if (!PassesPage(child) || !child->IsVisible()) continue;
        RECT rect;
        child->GetRect(&rect);
        rect = ToDevice(rect, dpi);
        // Children outside the clip region are not painted; each painted child gets its own saved
        // DC state, so anything it selects into the DC does not carry over to its siblings.
        if (::RectVisible(hdc, &rect)) {
            base::ScopedSaveDC saved(hdc);
            child->Paint(hdc);
        }
        // With the owner's frame display on, every shown child's outline is drawn, painted or not.
        if (frames) ::DrawFocusRect(hdc, &rect);
    }
    ::SetViewportOrgEx(hdc, oldOrigin.x, oldOrigin.y, nullptr);
}

void CLayerControlGroup::SetChildEnabled(int id, int enabled, int redraw) {
    // Like the setters below, does nothing for an id that is not a direct child of this group.
    if (ILayerControl* child = GetChildByID(id)) child->SetEnabled(enabled, redraw);
}

void CLayerControlGroup::SetChildText(int id, const std::wstring& text, COLORREF color, int redraw) {
    ILayerControl* child = GetChildByID(id);
    if (!child) return;
    child->SetText(text, redraw);
    // A colour of -1 leaves the colour as it is. A new colour is set without a redraw, so on its
    // own it shows only after the next repaint.
    if (color != static_cast<COLORREF>(-1)) child->SetTextColor(color, 0);
}

void CLayerControlGroup::SetChildVisible(int id, int visible, int redraw) {
    if (ILayerControl* child = GetChildByID(id)) child->SetVisible(visible, redraw);
}

void CLayerControlGroup::MoveChild(int id, int x, int y, int redraw) {
    if (ILayerControl* child = GetChildByID(id)) child->MoveTo(x, y, redraw);
}

void CLayerControlGroup::StartAnimation(int id) {
    ILayerControl* child = GetChildByID(id);
    // An id that belongs to a control other than an animation is ignored.
    if (child && child->GetType() == kLayerAnimate) static_cast<CLayerAnimateCtrl*>(child)->Start();
}

void CLayerControlGroup::StopAnimation(int id) {
    ILayerControl* child = GetChildByID(id);
    if (child && child->GetType() == kLayerAnimate) static_cast<CLayerAnimateCtrl*>(child)->Stop();
}

void CLayerControlGroup::SetBackgroundColor(COLORREF color, int redraw) {
    // Redraws the whole group only when asked and only when the colour changed.
    bool changed = backgroundColor_ != color;
    backgroundColor_ = color;
    if (redraw && changed) InvalidateAll();
}

void CLayerControlGroup::SetBackgroundImage(CImage* image, int redraw) {
    // Compares pointers only, so passing the same image again does not redraw.
    bool changed = backgroundImage_ != image;
    backgroundImage_ = image;
    if (redraw && changed) InvalidateAll();
}

}  // namespace layer
