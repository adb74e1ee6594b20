#pragma once
// State and default behaviour shared by every windowless control.
#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "ui/layer/Dpi.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/LayerControl.h"

namespace layer {

// Style flag: controls that show an image take the image's natural size when it is set.
constexpr int kStyleSizeToImage = 0x1;

class CLayerControlBase : public ILayerControl {
public:
    explicit CLayerControlBase(int type) : type_(type) {}
    CLayerControlBase(const CLayerControlBase&) = delete;
    CLayerControlBase& operator=(const CLayerControlBase&) = delete;

    BOOL Create(HWND host, ILayerWindow* owner, int id, RECT rect, int style);
    BOOL Create(HWND host, ILayerWindow* owner, int id, int x, int y, int cx, int cy, int style);

    void Release() override;
    int GetID() override { return id_; }
    void SetID(int id) override { id_ = id; }
    int GetPage() override { return page_; }
    void SetPage(int page, int redraw) override;
    int GetTimerID() override { return timerId_; }
    int GetType() override { return type_; }
    int IsVisible() override { return visible_; }
    void SetVisible(int visible, int redraw) override;
    int IsEnabled() override { return enabled_; }
    void SetEnabled(int enabled, int redraw) override;
    RECT* GetWindowRect(RECT* out) override;
    RECT* GetRect(RECT* out) override;
    POINT* GetPos(POINT* out) override;
    void SetRect(const RECT* rect, int redraw) override;
    void SetRectXYWH(int x, int y, int cx, int cy, int redraw) override;
    int HasToolTip() override { return toolTipEnabled_; }
    void EnableToolTip(int enable) override { toolTipEnabled_ = enable; }
    void GetToolTipText(std::wstring* out) override { *out = toolTipText_; }
    void SetToolTipText(const std::wstring& text) override { toolTipText_ = text; }
    void GetText(std::wstring* out) override { *out = text_; }
    void SetText(const std::wstring& text, int redraw) override;
    COLORREF GetTextColor() override { return textColor_; }
    void SetTextColor(COLORREF color, int redraw) override;
    HCURSOR GetCursor() override { return cursor_; }
    void SetCursor(HCURSOR cursor) override { cursor_ = cursor; }
    ILayerControl* GetParent() override { return parent_; }
    void SetParent(ILayerControl* parent) override { parent_ = parent; }
    int PtInControl(int x, int y) override;
    void Invalidate(const RECT* area) override;
    void MoveTo(int x, int y, int redraw) override;
    void OffsetBy(int dx, int dy, int redraw) override;
    void Resize(int cx, int cy, int redraw) override;
    int IsDragThrough() override { return dragThrough_; }
    void SetDragThrough(int dragThrough) override { dragThrough_ = dragThrough; }
    int IsClickable() override { return clickable_; }
    void SetClickable(int clickable) override;
    RECT* RectToWindow(RECT* out, const RECT* in) override;
    POINT* PointToWindow(POINT* out, const POINT* in) override;
    RECT* RectToLocal(RECT* out, const RECT* in) override;
    POINT* PointToLocal(POINT* out, const POINT* in) override;
    void OnCreate(HWND) override {}
    void OnDestroy() override {}
    void OnRectChanged(RECT) override {}
    void OnTimer(UINT) override {}
    void Paint(HDC) override {}
    void OnSetCursor(HWND, UINT, UINT, BOOL*) override {}
    void OnMouseMove(UINT, int, int) override {}
    void OnMouseEnter(UINT, int, int) override {}
    void OnMouseLeave() override {}
    void OnLButtonDown(UINT, int, int, BOOL*) override {}
    void OnLButtonUp(UINT, int, int, BOOL*) override {}
    void OnLButtonDblClk(UINT flags, int x, int y, BOOL* handled) override { OnLButtonDown(flags, x, y, handled); }
    void OnRButtonDown(UINT, int, int, BOOL*) override {}
    void OnRButtonUp(UINT, int, int, BOOL*) override {}
    virtual ~CLayerControlBase() = default;

    int GetStyle() const { return style_; }
    void SetFont(Gdiplus::Font* font) { font_ = font; }
    Gdiplus::Font* GetFont() const { return font_; }
    void SetFormat(int format) { format_ = format; }
    int GetFormat() const { return format_; }
    ILayerWindow* GetOwner() const { return owner_; }
    int IsHover() const { return hover_; }
    int IsPressed() const { return pressed_; }
    // What readers call the control: its text, else the name given here (image-only buttons).
    void SetAccessibleName(const std::wstring& name) { accessibleName_ = name; }
    const std::wstring& GetAccessibleName() const { return text_.empty() ? accessibleName_ : text_; }
    // The DPI of the window whose tree holds the control (96 outside a window's tree).
    int GetDpi();

protected:
    // The text in the control's font, colour and format at alpha 254 (nothing without a font); rect
    // is logical, in the parent's coordinates, like rect_.
    void PaintText(HDC hdc, const RECT& rect);
    // A logical rectangle of the parent's coordinates in the pixels of the surface being painted.
    RECT ToPaint(const RECT& local) { return ToDevice(local, GetDpi()); }
    // The image's frame over a logical rectangle of the parent's coordinates, drawn at the window's
    // DPI (nothing for a null image).
    void PaintImageFrame(HDC hdc, CImage* image, const RECT& local, int frame);
    // WM_COMMAND to the owner: the id in the low word, the control's address in lParam.
    void PostClick();
    void RedrawIf(int redraw, bool changed);

    int type_;
    int id_ = 0;
    int page_ = -1;
    std::wstring toolTipText_;
    int toolTipEnabled_ = 0;
    std::wstring text_;
    HWND host_ = nullptr;
    RECT rect_ = {0, 0, 0, 0};
    int style_ = 0;
    int visible_ = 1;
    int hover_ = 0;
    int pressed_ = 0;
    int enabled_ = 1;
    Gdiplus::Font* font_ = nullptr;
    COLORREF textColor_ = 0;
    int format_ = kTextSingleLine | kTextHCenter | kTextVCenter;  // 0x1011
    ILayerControl* parent_ = nullptr;
    ILayerWindow* owner_ = nullptr;
    int timerId_ = -1;
    int dragThrough_ = 1;
    int clickable_ = 0;
    HCURSOR cursor_ = nullptr;
    std::wstring accessibleName_;
};

}  // namespace layer
