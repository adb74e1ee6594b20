#pragma once
// The base of every window of the program: a borderless popup whose surface (a 32-bpp DIB section)
// is composed from a cached background and a tree of windowless controls. Layered windows
// (WS_EX_LAYERED) present it with UpdateLayeredWindow and per-pixel alpha; plain windows copy it
// in WM_PAINT. The tooltip lives here too. Mouse routing, timers, the redraw queue and presenting
// are parts of their own (LayerMouseRouter, LayerTimers, LayerPresenter) that the message box,
// a dialog and no such window, uses as well.
//
// The control tree is logical (96 DPI); the window has device pixels at its DPI (Dpi.h). Its size,
// surface, redraw areas, background hooks (DrawBackground and the others get the device client
// rectangle) and mouse input are converted here.
#include <windows.h>

#include <string>

#include "base/GdiOwners.h"
#include "ui/layer/LayerAccessible.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerMouseRouter.h"
#include "ui/layer/LayerPresenter.h"
#include "ui/layer/LayerWindow.h"
#include "ui/layer/LayerWindowHost.h"
#include "ui/layer/WindowImpl.h"

namespace layer {

// Window traits: the default styles a window is created with.
template <DWORD Style, DWORD ExStyle>
struct CLayerWinTraits {
    static constexpr DWORD kStyle = Style;
    static constexpr DWORD kExStyle = ExStyle;
};
constexpr DWORD kLayerPopupStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX;  // 0x86020000
using CLayeredWinTraits = CLayerWinTraits<kLayerPopupStyle, WS_EX_LAYERED>;
using CPlainWinTraits = CLayerWinTraits<kLayerPopupStyle, 0>;

// The TOOLINFO size the tooltip control of that Windows version expects: 0x30 bytes in the 32-bit
// build from Windows 6.0 on, 0x2C before.
UINT ToolInfoSize(DWORD windowsMajorVersion);

// The mouse hooks (ILayerMouseHooks) run after the control tree has seen each mouse message.
class CLayerWindowCore : public CWindowImplBase, public CLayerWindowHost, public ILayerMouseHooks {
public:
    CLayerWindowCore();
    ~CLayerWindowCore() override;

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;

    virtual void OnLayerCreate() {}
    virtual void OnLayerDestroy() {}
    virtual void OnLayerSize(RECT) {}
    virtual void OnLayerTimer(UINT) {}
    virtual void OnLayerNcHitTest(int, int) {}
    // Green at alpha 254: a window that forgot its background is impossible to miss.
    virtual void DrawBackground(HDC hdc, RECT client);
    virtual void DrawBeforeControls(HDC, RECT) {}
    virtual void DrawControls(HDC hdc, RECT client);
    virtual void DrawAfterControls(HDC, RECT) {}

    // ILayerWindow
    int GetShowFrames() override { return showFrames_; }
    void SetShowFrames(int show) override { showFrames_ = show; }
    HWND GetHWND() override { return hwnd_; }
    void SetToolTip(BOOL show, const std::wstring& text) override;
    void Invalidate(RECT* area, BOOL redrawBackground) override;
    BOOL KillTimer(UINT id) override;

    CLayerControlRootView* GetRootView() const { return rootView_; }
    // The DPI the window is shown at.
    int GetDpi() const { return rootView_->GetDpi(); }
    // Sizes the window for a logical size at the DPI of the monitor CenterWindow will put it on,
    // which it takes as its own first. No move, no redraw.
    BOOL SetLogicalSize(int width, int height);
    void SetDragByBackground(int drag) { dragByBackground_ = drag; }
    void SetAntialiasedTextFlag(int on) { antialiasedText_ = on; }
    // The surface's pixels (premultiplied BGRA, bottom-up rows), null before the first redraw.
    const void* GetSurfaceBits() const { return surfaceBits_; }
    HWND GetToolTipWindow() const { return toolTip_; }
    const std::wstring& GetToolTipText() const { return toolTipText_; }

protected:
    CLayeredPresenter& Presenter() { return presenter_; }

    BOOL msgHandled_ = TRUE;

private:
    bool IsLayered() const;
    // created answers whether the surface was made new (it then holds no pixels of its own yet).
    HBITMAP GetSurface(const RECT& client, bool* created = nullptr);
    void Compose(HDC surfaceDc);
    void OnRedraw(RECT* area);
    void OnTick();
    LRESULT OnPaint(HDC printDc);
    LRESULT OnNcHitTest(LPARAM lParam);
    // Takes dpi; a window that changed DPI redraws everything.
    bool ApplyDpi(int dpi);
    void OnDpiChanged(int dpi, const RECT* suggested);
    void RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam);

    int showFrames_ = 0;
    base::UniqueBitmap surface_;
    void* surfaceBits_ = nullptr;
    base::UniqueBitmap backgroundCache_;
    int backgroundDirty_ = 1;
    int constantAlpha_ = 255;
    CLayerMouseRouter mouse_;
    CLayerControlRootView* rootView_;
    CAccessibleHost accessible_;
    HWND toolTip_ = nullptr;
    std::wstring toolTipText_;
    int dragByBackground_ = 1;
    int antialiasedText_ = 0;
    CLayeredPresenter presenter_;
};

// TDerived is the window class itself; TTraits gives its default styles.
template <typename TDerived, typename TTraits = CLayeredWinTraits>
class CLayerWindowBase : public CLayerWindowCore {
public:
    // Style 0 and exStyle 0 together mean the traits' styles.
    HWND Create(const wchar_t* className, HWND parent = nullptr, DWORD style = 0, DWORD exStyle = 0) {
        if (style == 0 && exStyle == 0) {
            style = TTraits::kStyle;
            exStyle = TTraits::kExStyle;
        }
        RECT rect = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
        return CWindowImplBase::Create(className, parent, rect, nullptr, style, exStyle);
    }
};

}  // namespace layer
