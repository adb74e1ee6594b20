/*
 * Gives every control its default behaviour. Setters store the value and redraw only when the
 * caller asks and the value really changed. Geometry is kept in the parent's coordinates and
 * turned into window coordinates by adding the window-space corner of the parent chain. Painting
 * helpers scale logical rectangles and fonts to the DPI of the root view above the control. Clicks
 * reach the owner window as posted WM_COMMAND messages.
 */
#include "ui/layer/LayerControlBase.h"

#include <memory>

#include "ui/layer/Drawing.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerAccessible.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerWindow.h"
#include "ui/layer/ResourceCache.h"

namespace layer {

// rect_ is stored before SetRect is called, so SetRect finds equal rectangles and returns at once.
// OnRectChanged therefore does not run and nothing is invalidated at creation. OnCreate sees
// host_, owner_, the id and style_ already set.
BOOL CLayerControlBase::Create(HWND host, ILayerWindow* owner, int id, RECT rect, int style) {
    host_ = host;
    owner_ = owner;
    SetID(id);
    style_ = style;
    rect_ = rect;
    OnCreate(host);
    SetRect(&rect, 0);
    return TRUE;
}

BOOL CLayerControlBase::Create(HWND host, ILayerWindow* owner, int id, int x, int y, int cx, int cy, int style) {
    // For example, x 10, y 20, cx 30, cy 40 gives the rectangle {10, 20, 40, 60}.
    return Create(host, owner, id, RECT{x, y, x + cx, y + cy}, style);
}

// The destructor is virtual, so derived state such as a group's children is freed too.
void CLayerControlBase::Release() { delete this; }

void CLayerControlBase::RedrawIf(int redraw, bool changed) {
    if (redraw && changed) Invalidate(nullptr);
}

// Only stores the page; the base class never redraws for a page change, whatever redraw says.
void CLayerControlBase::SetPage(int page, int) { page_ = page; }

void CLayerControlBase::SetVisible(int visible, int redraw) {
    bool changed = visible_ != visible;
    visible_ = visible;
    RedrawIf(redraw, changed);
    // A page (a group) shown or hidden changes the window's list of controls: readers fetch it
    // again on the reorder of the client area.
    if (changed && type_ == kLayerGroup) NotifyAccessibleEvent(host_, EVENT_OBJECT_REORDER, nullptr);
}

void CLayerControlBase::SetEnabled(int enabled, int redraw) {
    bool changed = enabled_ != enabled;
    enabled_ = enabled;
    RedrawIf(redraw, changed);
}

RECT* CLayerControlBase::GetWindowRect(RECT* out) { return RectToWindow(out, &rect_); }

RECT* CLayerControlBase::GetRect(RECT* out) {
    *out = rect_;
    return out;
}

POINT* CLayerControlBase::GetPos(POINT* out) {
    *out = {rect_.left, rect_.top};
    return out;
}

void CLayerControlBase::SetRect(const RECT* rect, int redraw) {
    // An equal rectangle does nothing, not even OnRectChanged.
    if (::EqualRect(rect, &rect_)) return;
    RECT oldWindow, newWindow, both;
    RectToWindow(&oldWindow, &rect_);
    RectToWindow(&newWindow, rect);
    ::UnionRect(&both, &oldWindow, &newWindow);
    rect_ = *rect;
    OnRectChanged(rect_);
    // The redraw needs an owner; without one the rectangle still changes but nothing is
    // invalidated.
    if (redraw && owner_) owner_->Invalidate(new RECT(both), FALSE);
}

void CLayerControlBase::SetRectXYWH(int x, int y, int cx, int cy, int redraw) {
    RECT rect = {x, y, x + cx, y + cy};
    SetRect(&rect, redraw);
}

void CLayerControlBase::SetText(const std::wstring& text, int redraw) {
    // An unchanged text returns before storing, so it never redraws.
    if (text_ == text) return;
    text_ = text;
    RedrawIf(redraw, true);
}

void CLayerControlBase::SetTextColor(COLORREF color, int redraw) {
    bool changed = textColor_ != color;
    textColor_ = color;
    RedrawIf(redraw, changed);
}

int CLayerControlBase::PtInControl(int x, int y) {
    RECT window;
    GetWindowRect(&window);
    // The rectangle is in window coordinates, like x and y; PtInRect leaves out the right and
    // bottom edges.
    return ::PtInRect(&window, POINT{x, y}) ? 1 : 0;
}

void CLayerControlBase::Invalidate(const RECT* area) {
    // area is in the parent's coordinates, like rect_; null means the whole control.
    if (!owner_) return;
    RECT* window = new RECT;
    RectToWindow(window, area ? area : &rect_);
    owner_->Invalidate(window, FALSE);
}

void CLayerControlBase::MoveTo(int x, int y, int redraw) {
    // The size is kept: moving {0,0,30,20} to (5, 5) gives {5,5,35,25}.
    RECT rect = {x, y, x + (rect_.right - rect_.left), y + (rect_.bottom - rect_.top)};
    SetRect(&rect, redraw);
}

void CLayerControlBase::OffsetBy(int dx, int dy, int redraw) {
    RECT rect = rect_;
    ::OffsetRect(&rect, dx, dy);
    SetRect(&rect, redraw);
}

void CLayerControlBase::Resize(int cx, int cy, int redraw) {
    RECT rect = rect_;
    // Only -1 keeps a dimension; any other value, 0 included, is measured from the left or top
    // edge.
    if (cx != -1) rect.right = rect.left + cx;
    if (cy != -1) rect.bottom = rect.top + cy;
    SetRect(&rect, redraw);
}

void CLayerControlBase::SetClickable(int clickable) {
    clickable_ = clickable;
    // The two flags are kept opposite: a clickable control is never drag-through, and a control
    // that is not clickable is.
    dragThrough_ = !clickable;
}

// The parent's top-left corner in window coordinates; (0, 0) without a parent.
static POINT ParentOrigin(ILayerControl* parent) {
    if (!parent) return {0, 0};
    RECT window;
    // The parent's GetWindowRect converts through its own parent, so the corner found here adds up
    // every ancestor's offset, and it is worked out again on each call.
    parent->GetWindowRect(&window);
    return {window.left, window.top};
}

// A control without a parent is already in window coordinates and comes back unchanged.
RECT* CLayerControlBase::RectToWindow(RECT* out, const RECT* in) {
    POINT origin = ParentOrigin(GetParent());
    *out = *in;
    ::OffsetRect(out, origin.x, origin.y);
    return out;
}

POINT* CLayerControlBase::PointToWindow(POINT* out, const POINT* in) {
    POINT origin = ParentOrigin(GetParent());
    *out = {in->x + origin.x, in->y + origin.y};
    return out;
}

// Undoes RectToWindow: window coordinates back to the parent's coordinates.
RECT* CLayerControlBase::RectToLocal(RECT* out, const RECT* in) {
    POINT origin = ParentOrigin(GetParent());
    *out = *in;
    ::OffsetRect(out, -origin.x, -origin.y);
    return out;
}

POINT* CLayerControlBase::PointToLocal(POINT* out, const POINT* in) {
    POINT origin = ParentOrigin(GetParent());
    *out = {in->x - origin.x, in->y - origin.y};
    return out;
}

int CLayerControlBase::GetDpi() {
    ILayerControl* control = this;
    while (ILayerControl* parent = control->GetParent()) control = parent;
    return control->GetType() == kLayerRootView ? static_cast<CLayerControlRootView*>(control)->GetDpi() : kLogicalDpi;
}

void CLayerControlBase::PaintImageFrame(HDC hdc, CImage* image, const RECT& local, int frame) {
    if (!image) return;
    const int dpi = GetDpi();
    // The frame is drawn over the rectangle in device pixels, with the scale DpiScale gives for
    // the same DPI.
    const RECT device = ToDevice(local, dpi);
    image->DrawFrame(hdc, device.left, device.top, device.right - device.left, device.bottom - device.top, frame,
                     DpiScale(dpi));
}

void CLayerControlBase::PaintText(HDC hdc, const RECT& rect) {
    // Returns before any font work when there is no text or no font.
    if (text_.empty() || !font_) return;
    const int dpi = GetDpi();
    // The cache keeps a font per DPI for its own fonts; any other one is scaled for this paint.
    Gdiplus::Font* font = CResourceCache::Instance().FontForDpi(font_, dpi);
    // scaled owns a fallback font only for this call, and font may point into it, so neither may
    // outlive this function.
    std::unique_ptr<Gdiplus::Font> scaled;
    if (!font) {
        scaled = ScaleFont(*font_, dpi);
        font = scaled.get();
    }
    // The rectangle goes to device pixels at the same DPI as the font, so text and frames line up.
    DrawText(hdc, text_, ToDevice(rect, dpi), font, textColor_, format_, 254);
}

void CLayerControlBase::PostClick() {
    // Only the low 16 bits of the id fit in the WORD. lParam carries the control's address, so a
    // handler can reach the control but should not keep the pointer past the control's release.
    if (owner_) owner_->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), 0), reinterpret_cast<LPARAM>(this));
}

}  // namespace layer
