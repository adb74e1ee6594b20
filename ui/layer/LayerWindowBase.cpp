#include "ui/layer/LayerWindowBase.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstddef>
#include <memory>

#include "base/WindowsVersion.h"
#include "ui/layer/Dpi.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/LayerKeyboard.h"
#include "ui/layer/WindowImpl.h"

namespace layer {

CLayerWindowCore::CLayerWindowCore() : rootView_(new CLayerControlRootView) {}

CLayerWindowCore::~CLayerWindowCore() {
    if (hwnd_ && ::IsWindow(hwnd_)) {
        // Tear the window down while this object's parts still exist.
        ::DestroyWindow(hwnd_);
    }
    rootView_->Release();
}

bool CLayerWindowCore::IsLayered() const {
    return hwnd_ && (::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

BOOL CLayerWindowCore::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD) {
    msgHandled_ = TRUE;
    result = 0;
    if (msg >= WM_MOUSEFIRST && msg <= WM_XBUTTONDBLCLK) RelayToToolTip(msg, wParam, lParam);
    if (mouse_.Route(hwnd_, *rootView_, msg, wParam, lParam, this)) return TRUE;
    if (RouteKeyboard(hwnd_, *rootView_, msg, wParam, lParam)) return TRUE;

    switch (msg) {
        case WM_CREATE: {
            mouse_.Reset();
            rootView_->SetDpi(WindowDpi(hwnd_));
            RECT client;
            ::GetClientRect(hwnd_, &client);
            rootView_->Create(hwnd_, this, -1, LogicalClient(client, GetDpi()), 0);
            HideFocusCues(hwnd_);
            OnLayerCreate();
            Invalidate(nullptr, TRUE);
            return TRUE;
        }
        case WM_GETOBJECT:
            return accessible_.OnGetObject(hwnd_, rootView_, wParam, lParam, &result);
        case WM_DESTROY:
            accessible_.Disconnect();
            KillAllTimers();
            if (toolTip_) {
                ::DestroyWindow(toolTip_);
                toolTip_ = nullptr;
            }
            toolTipText_.clear();
            DropQueuedRedraws(hwnd_);
            OnLayerDestroy();
            rootView_->OnDestroy();
            return TRUE;
        case WM_SIZE: {
            const RECT device = {0, 0, static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
            const RECT client = LogicalClient(device, GetDpi());
            rootView_->OnRectChanged(client);
            OnLayerSize(client);
            // Back from the taskbar: whatever changed while minimised is drawn and shown now.
            if (wParam != SIZE_MINIMIZED && presenter_.TakeOwedRedraw()) PostRedraw(hwnd_, nullptr);
            return TRUE;
        }
        case WM_PAINT:
            result = OnPaint(nullptr);
            return TRUE;
        case WM_PRINTCLIENT:
            result = OnPaint(reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_GETDLGCODE:
            // Should a dialog manager ever see these keys, they are still the window's own.
            result = DLGC_WANTALLKEYS | DLGC_WANTCHARS;
            return TRUE;
        case WM_ERASEBKGND:
            result = 1;
            return TRUE;
        case WM_SETCURSOR: {
            BOOL set = FALSE;
            rootView_->OnSetCursor(hwnd_, LOWORD(lParam), HIWORD(lParam), &set);
            result = set ? TRUE : DefCurrentMessage();
            return TRUE;
        }
        case WM_NCHITTEST:
            result = OnNcHitTest(lParam);
            return TRUE;
        case WM_TIMER:
            rootView_->OnTimer(static_cast<UINT>(wParam));
            OnLayerTimer(static_cast<UINT>(wParam));
            OnTick();
            return TRUE;
        case WM_THEMECHANGED:
            backgroundDirty_ = 1;
            PostRedraw(hwnd_, nullptr);
            msgHandled_ = FALSE;
            return FALSE;
        case WM_LAYER_REDRAW:
            OnRedraw(reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case WM_DPICHANGED:
            OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return TRUE;
        case WM_GETDPISCALEDSIZE: {
            // Asked before a DPI change: the exact size of the same logical window at the new DPI, so
            // that the system's suggestion does not drift by a rounded pixel.
            RECT client;
            ::GetClientRect(hwnd_, &client);
            const RECT logical = LogicalClient(client, GetDpi());
            *reinterpret_cast<SIZE*>(lParam) = ToDevice(SIZE{logical.right, logical.bottom}, static_cast<int>(wParam));
            result = TRUE;
            return TRUE;
        }
        default:
            msgHandled_ = FALSE;
            return FALSE;
    }
}

void CLayerWindowCore::RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!toolTip_) return;
    MSG relayed = {hwnd_, msg, wParam, lParam, 0, {0, 0}};
    ::SendMessageW(toolTip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void CLayerWindowCore::DrawBackground(HDC hdc, RECT client) { FillColor(hdc, client, RGB(0, 255, 0), 254); }

void CLayerWindowCore::DrawControls(HDC hdc, RECT) { rootView_->Paint(hdc); }

HBITMAP CLayerWindowCore::GetSurface(const RECT& client, bool* created) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (created) *created = false;
    if (surface_) {
        BITMAP info = {};
        ::GetObjectW(surface_.Get(), sizeof(info), &info);
        if (info.bmWidth == width && info.bmHeight == height) return surface_.Get();
        surface_.Reset();
        surfaceBits_ = nullptr;
    }
    if (width <= 0 || height <= 0) return nullptr;
    surface_.Reset(CreateDib32(width, height, &surfaceBits_));  // bottom-up rows
    if (created) *created = surface_.Get() != nullptr;
    return surface_.Get();
}

void CLayerWindowCore::Compose(HDC surfaceDc) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (backgroundCache_) {
        BITMAP info = {};
        ::GetObjectW(backgroundCache_.Get(), sizeof(info), &info);
        if (info.bmWidth != width || info.bmHeight != height) {
            backgroundCache_.Reset();
            backgroundDirty_ = 1;
        }
    }
    if (!backgroundCache_) {
        backgroundCache_.Reset(::CreateCompatibleBitmap(surfaceDc, width, height));
        backgroundDirty_ = 1;
    }
    if (backgroundCache_) {
        base::UniqueMemDc cacheDc(::CreateCompatibleDC(surfaceDc));
        base::ScopedSelectObject select(cacheDc.Get(), backgroundCache_.Get());
        if (backgroundDirty_) {
            base::ScopedSaveDC saved(cacheDc.Get());
            DrawBackground(cacheDc.Get(), client);
            backgroundDirty_ = 0;
        }
        // Only what the clip lets through: a small redraw copies a small part of the background.
        RECT box;
        if (::GetClipBox(surfaceDc, &box) != NULLREGION && ::IntersectRect(&box, &box, &client))
            ::BitBlt(surfaceDc, box.left, box.top, box.right - box.left, box.bottom - box.top, cacheDc.Get(), box.left,
                     box.top, SRCCOPY);
    }
    DrawBeforeControls(surfaceDc, client);
    DrawControls(surfaceDc, client);
    DrawAfterControls(surfaceDc, client);
}

void CLayerWindowCore::OnRedraw(RECT* areaPointer) {
    std::unique_ptr<RECT> area(areaPointer);  // the message's RECT is ours on every path
    if (!IsLayered()) {
        SetAntialiasedText(false);
        ::InvalidateRect(hwnd_, area.get(), FALSE);
        return;
    }
    // A minimised window shows nothing: it is drawn whole when restored.
    if (::IsIconic(hwnd_)) {
        presenter_.SkippedWhileMinimised();
        return;
    }
    if (antialiasedText_) SetAntialiasedText(true);
    // Redraws queued together (a progress value moves the bar and its label) are presented once,
    // by the last of them: presenting has a fixed cost that does not shrink with the area.
    const bool presentLater = MoreRedrawsQueued(hwnd_);
    base::ScopedGetDC screen(nullptr);
    RECT client;
    ::GetClientRect(hwnd_, &client);
    bool created = false;
    HBITMAP surface = GetSurface(client, &created);
    if (!surface) return;
    // A new surface has nothing outside the area yet, so it is composed whole.
    const bool partial = area && !created;
    RECT dirty = client;
    if (partial) ::IntersectRect(&dirty, area.get(), &client);

    base::UniqueMemDc memDc(::CreateCompatibleDC(screen.Get()));
    {
        base::ScopedSaveDC saved(memDc.Get());
        base::ScopedSelectObject select(memDc.Get(), surface);
        // An empty area only asks for what was composed earlier to be presented.
        if (!::IsRectEmpty(&dirty)) {
            base::UniqueRegion clip;
            if (partial) {
                clip.Reset(::CreateRectRgnIndirect(&dirty));
                ::SelectClipRgn(memDc.Get(), clip.Get());
            }
            Compose(memDc.Get());
            ::SelectClipRgn(memDc.Get(), nullptr);
            presenter_.Composed(dirty);
        }
        if (presentLater || !presenter_.PresentDue(ShortestTimerInterval())) return;
        presenter_.PresentComposed(hwnd_, screen.Get(), memDc.Get(), static_cast<BYTE>(constantAlpha_), client);
    }
}

void CLayerWindowCore::OnTick() {
    presenter_.Ticked();
    // A redraw the tick queued presents; otherwise the tick carries what waited for it.
    if (!presenter_.HasComposed() || !surface_ || MoreRedrawsQueued(hwnd_)) return;
    RECT client;
    ::GetClientRect(hwnd_, &client);
    // A surface of another size waits for the redraw that the size change brings.
    BITMAP info = {};
    ::GetObjectW(surface_.Get(), sizeof(info), &info);
    if (info.bmWidth != client.right - client.left || info.bmHeight != client.bottom - client.top) return;
    base::ScopedGetDC screen(nullptr);
    base::UniqueMemDc memDc(::CreateCompatibleDC(screen.Get()));
    base::ScopedSelectObject select(memDc.Get(), surface_.Get());
    presenter_.PresentComposed(hwnd_, screen.Get(), memDc.Get(), static_cast<BYTE>(constantAlpha_), client);
}

LRESULT CLayerWindowCore::OnPaint(HDC printDc) {
    SetAntialiasedText(false);
    if (antialiasedText_) SetAntialiasedText(true);
    PAINTSTRUCT ps = {};
    HDC target = printDc ? printDc : ::BeginPaint(hwnd_, &ps);
    RECT client;
    ::GetClientRect(hwnd_, &client);
    if (HBITMAP surface = GetSurface(client)) {
        base::ScopedGetDC screen(nullptr);
        base::UniqueMemDc memDc(::CreateCompatibleDC(screen.Get()));
        base::ScopedSelectObject select(memDc.Get(), surface);
        Compose(memDc.Get());
        ::BitBlt(target, 0, 0, client.right, client.bottom, memDc.Get(), 0, 0, SRCCOPY);
    }
    if (!printDc) ::EndPaint(hwnd_, &ps);
    return 0;
}

LRESULT CLayerWindowCore::OnNcHitTest(LPARAM lParam) {
    const LRESULT code = DefCurrentMessage();
    OnLayerNcHitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return dragByBackground_ ? DragByBackgroundHitTest(hwnd_, *rootView_, code, lParam) : code;
}

#if defined(__i386__)
// TTTOOLINFOW_V3_SIZE and TTTOOLINFOW_V2_SIZE, spelled so that the compiler can check them.
static_assert(offsetof(TTTOOLINFOW, lpReserved) + sizeof(void*) == 0x30 &&
                  offsetof(TTTOOLINFOW, lParam) + sizeof(LPARAM) == 0x2C,
              "the shipping build's TOOLINFO sizes");
#endif

UINT ToolInfoSize(DWORD windowsMajorVersion) {
    return windowsMajorVersion >= 6 ? TTTOOLINFOW_V3_SIZE : TTTOOLINFOW_V2_SIZE;
}

void CLayerWindowCore::SetToolTip(BOOL show, const std::wstring& text) {
    if (!toolTip_ && hwnd_) {
        toolTip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
        if (toolTip_) {
            ::SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, 300);
            ::SendMessageW(toolTip_, TTM_ACTIVATE, TRUE, 0);
        }
    }
    if (!toolTip_) return;

    TTTOOLINFOW tool = {};
    tool.cbSize = ToolInfoSize(base::ShimmedWindowsVersion().dwMajorVersion);
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(hwnd_);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    if (show) {
        if (text == toolTipText_) return;
        toolTipText_ = text;
        ::SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        tool.lpszText = const_cast<wchar_t*>(toolTipText_.c_str());
        ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        ::SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        toolTipText_.clear();
    }
}

void CLayerWindowCore::Invalidate(RECT* area, BOOL redrawBackground) {
    backgroundDirty_ = redrawBackground;
    // Controls ask in logical units; the redraw clips the surface's pixels.
    if (area) *area = DeviceCover(*area, GetDpi());
    PostRedraw(hwnd_, area);
}

BOOL CLayerWindowCore::KillTimer(UINT id) {
    if (!CLayerWindowHost::KillTimer(id)) return FALSE;
    // What waited for this timer's ticks must not wait for ever.
    if (presenter_.HasComposed() && presenter_.PresentDue(ShortestTimerInterval())) PostRedraw(hwnd_, new RECT{});
    return TRUE;
}

bool CLayerWindowCore::ApplyDpi(int dpi) {
    if (dpi <= 0 || dpi == GetDpi()) return false;
    rootView_->SetDpi(dpi);
    Invalidate(nullptr, TRUE);
    return true;
}

BOOL CLayerWindowCore::SetLogicalSize(int width, int height) {
    ApplyDpi(PlacementDpi(hwnd_));
    const SIZE size = ToDevice(SIZE{width, height}, GetDpi());
    return ::SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CLayerWindowCore::OnDpiChanged(int dpi, const RECT* suggested) {
    // A window that already took this DPI (SetLogicalSize on a monitor of another DPI than the one
    // it was made on) already has its size for it: the suggestion would scale it a second time.
    if (!ApplyDpi(dpi) || !suggested) return;
    ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace layer
