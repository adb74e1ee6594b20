#pragma once
// The uninstaller's message box for start-up errors and questions. Called like MessageBox (text,
// type); answers the pressed button's id, or -1 while boxes are suppressed (silent runs).
#include <windows.h>

#include <string>

#include "base/GdiOwners.h"
#include "ui/layer/LayerAccessible.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerMouseRouter.h"
#include "ui/layer/LayerPresenter.h"
#include "ui/layer/LayerWindow.h"
#include "ui/layer/LayerWindowHost.h"
#include "ui/windows/ModalDialog.h"

int ShowMessageBox(const wchar_t* text, UINT type);

// One process-wide switch, set by the entry point for silent runs.
void SetMessageBoxSuppressed(bool suppressed);
bool IsMessageBoxSuppressed();

// The dialog template of the box (an empty borderless popup; the box draws everything itself).
constexpr UINT kMessageBoxDialogId = 249;
constexpr int kMessageBoxWidth = 381;
constexpr int kMessageBoxHeight = 183;
// A command that closes the box as its close button would: the result is 8, as for WM_CLOSE.
constexpr WORD kMessageBoxCloseCommand = 1000;
constexpr INT_PTR kMessageBoxClosed = 8;
// The id of the box's text, the child screen readers read it by.
constexpr int kMessageBoxTextId = 100;

// A modal, layered, rounded dialog with the product's artwork, the text and the buttons of the
// type's low four bits (MB_OK, MB_OKCANCEL, MB_YESNO; any other type has none). Its surface is
// composed from a control tree as the layered windows do; its mouse routing, timers, redraw queue
// and presenting are the layered window core's own parts. Its size and layout are logical pixels
// (96 DPI), shown at the DPI of the monitor it opens on.
class CMessageBox : public CModalDialog, public layer::CLayerWindowHost {
public:
    CMessageBox(const wchar_t* text, UINT type);
    ~CMessageBox() override;

    BOOL ProcessDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // ILayerWindow
    int GetShowFrames() override { return 0; }
    void SetShowFrames(int) override {}
    HWND GetHWND() override { return hwnd_; }
    // No control of the box carries a tooltip.
    void SetToolTip(BOOL, const std::wstring&) override {}
    void Invalidate(RECT* area, BOOL redrawBackground) override;

private:
    void OnInitDialog();
    // Takes dpi: the surface for its size; the window itself is sized by the caller.
    void ApplyDpi(int dpi);
    void OnDpiChanged(int dpi, const RECT* suggested);
    void BuildControls(const RECT& client);
    void OnRedraw(RECT* area);
    void ComposeSurface(HDC surfaceDc);
    BOOL OnCommand(WORD id);

    layer::CLayerControlRootView* rootView_;
    layer::CAccessibleHost accessible_;
    layer::CLayerMouseRouter mouse_;
    layer::CLayeredPresenter presenter_;
    UINT type_;
    int rightButtonId_ = 0;
    int leftButtonId_ = 0;
    std::wstring text_;
    // 32-bpp DIB section of the box's size: composed and presented on every redraw, copied by
    // WM_PAINT / WM_PRINTCLIENT.
    base::UniqueBitmap surface_;
    void* surfaceBits_ = nullptr;
    SIZE surfaceSize_ = {0, 0};
};
