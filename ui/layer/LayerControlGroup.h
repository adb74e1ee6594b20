#pragma once
// A control that holds children: paints them in insertion order, hit-tests and forwards timer
// ticks in reverse order, and owns them from AddChild on.
#include <windows.h>

#include <map>
#include <vector>

#include "ui/layer/LayerControlBase.h"

namespace layer {

class CImage;

class CLayerControlGroup : public CLayerControlBase {
public:
    CLayerControlGroup() : CLayerControlBase(kLayerGroup) {}
    ~CLayerControlGroup() override;

    virtual void AddChild(ILayerControl* child, int unused = 0);
    virtual void RemoveChild(ILayerControl* child, int release, int redraw);
    virtual void RemoveChildByID(int id, int release, int redraw);
    virtual void RemoveAllChildren(int redraw);
    virtual ILayerControl* GetChildByID(int id);
    // x, y in window coordinates; null on the group's empty area.
    virtual ILayerControl* HitTest(int x, int y);
    virtual ILayerControl* GetHotControl() { return nullptr; }
    virtual void SetHotControl(ILayerControl*) {}
    virtual ILayerControl* GetPressedControl() { return nullptr; }
    virtual void SetPressedControl(ILayerControl*) {}
    virtual void InvalidateAll() { Invalidate(nullptr); }
    virtual void OnChildNotify(int) {}
    virtual void PaintBackground(HDC hdc);
    virtual ILayerControl* GetRootView();

    void SetPage(int page, int redraw) override;
    void OnDestroy() override { RemoveAllChildren(0); }
    void OnRectChanged(RECT rect) override { rect_ = rect; }
    void OnTimer(UINT id) override;
    void Paint(HDC hdc) override;

    // Helpers on the direct child with the given id; nothing when there is none.
    void SetChildEnabled(int id, int enabled, int redraw);
    void SetChildText(int id, const std::wstring& text, COLORREF color, int redraw);
    void SetChildVisible(int id, int visible, int redraw);
    void MoveChild(int id, int x, int y, int redraw);
    void StartAnimation(int id);
    void StopAnimation(int id);
    void SetBackgroundColor(COLORREF color, int redraw);
    void SetBackgroundImage(CImage* image, int redraw);

    size_t ChildCount() const { return children_.size(); }
    // The buttons and check boxes below this group that can take the focus now (shown on the
    // current page and enabled), in tree order.
    void CollectFocusable(std::vector<ILayerControl*>* out);
    // The controls below this group shown now (groups looked through), in tree order.
    void CollectShown(std::vector<ILayerControl*>* out);
    // The control with the id anywhere below this group, or null.
    ILayerControl* FindDescendant(int id);

protected:
    bool PassesPage(ILayerControl* child) { return page_ == -1 || child->GetPage() == -1 || child->GetPage() == page_; }
    // The root view's hot and pressed references to child are cleared (all when child is null).
    void ForgetInRoot(ILayerControl* child);

    std::vector<ILayerControl*> children_;
    std::map<int, ILayerControl*> idMap_;
    CImage* backgroundImage_ = nullptr;
    COLORREF backgroundColor_ = static_cast<COLORREF>(-1);
};

}  // namespace layer
