#include "ui/layer/LayerWindowBase.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstddef>
#include <memory>

#include "base/WindowsVersion.h"
#include "ui/layer/Drawing.h"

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
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    const UINT flags = static_cast<UINT>(wParam);
    BOOL ignored = FALSE;

    switch (msg) {
        case WM_CREATE: {
            leaveTrackingNeeded_ = 1;
            RECT client;
            ::GetClientRect(hwnd_, &client);
            rootView_->Create(hwnd_, this, -1, client, 0);
            OnLayerCreate();
            Invalidate(nullptr, TRUE);
            return TRUE;
        }
        case WM_DESTROY:
            if (::IsWindow(hwnd_))
                for (UINT id : timers_) ::KillTimer(hwnd_, id);
            timers_.clear();
            if (toolTip_) {
                ::DestroyWindow(toolTip_);
                toolTip_ = nullptr;
            }
            toolTipText_.clear();
            DropQueuedRedraws();
            OnLayerDestroy();
            rootView_->OnDestroy();
            return TRUE;
        case WM_SIZE: {
            RECT client = {0, 0, static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
            rootView_->OnRectChanged(client);
            OnLayerSize(client);
            return TRUE;
        }
        case WM_PAINT:
            result = OnPaint(nullptr);
            return TRUE;
        case WM_PRINTCLIENT:
            result = OnPaint(reinterpret_cast<HDC>(wParam));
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
            return TRUE;
        case WM_MOUSEMOVE:
            rootView_->OnMouseMove(flags, x, y);
            OnLayerMouseMove(flags, x, y);
            if (leaveTrackingNeeded_) {
                TrackMouseLeave();
                leaveTrackingNeeded_ = 0;
            }
            return TRUE;
        case WM_MOUSEHOVER:
            // Controls have no hover hook of their own; hover states follow WM_MOUSEMOVE.
            OnLayerMouseHover(flags, x, y);
            return TRUE;
        case WM_LBUTTONDOWN:
            ::SetCapture(hwnd_);
            rootView_->OnLButtonDown(flags, x, y, &ignored);
            OnLayerLButtonDown(flags, x, y);
            return TRUE;
        case WM_LBUTTONUP:
            rootView_->OnLButtonUp(flags, x, y, &ignored);
            OnLayerLButtonUp(flags, x, y);
            ::ReleaseCapture();
            return TRUE;
        case WM_LBUTTONDBLCLK:
            rootView_->OnLButtonDblClk(flags, x, y, &ignored);
            OnLayerLButtonDblClk(flags, x, y);
            return TRUE;
        case WM_RBUTTONDOWN:
            rootView_->OnRButtonDown(flags, x, y, &ignored);
            OnLayerRButtonDown(flags, x, y);
            return TRUE;
        case WM_RBUTTONUP:
            rootView_->OnRButtonUp(flags, x, y, &ignored);
            OnLayerRButtonUp(flags, x, y);
            return TRUE;
        case WM_MOUSELEAVE:
            if (!leaveTrackingNeeded_) {
                rootView_->OnMouseLeave();
                OnLayerMouseLeave();
                leaveTrackingNeeded_ = 1;
            }
            return TRUE;
        case WM_THEMECHANGED:
            backgroundDirty_ = 1;
            ::PostMessageW(hwnd_, WM_LAYER_REDRAW, 0, 0);
            msgHandled_ = FALSE;
            return FALSE;
        case WM_LAYER_REDRAW:
            OnRedraw(reinterpret_cast<RECT*>(lParam));
            return TRUE;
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

void CLayerWindowCore::TrackMouseLeave() {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = hwnd_;
    track.dwHoverTime = HOVER_DEFAULT;
    ::TrackMouseEvent(&track);
}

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
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;  // bottom-up rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    surface_.Reset(::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    surfaceBits_ = surface_ ? bits : nullptr;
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
    if (antialiasedText_) SetAntialiasedText(true);
    // Redraws queued together (a progress value moves the bar and its label) are presented once,
    // by the last of them: presenting has a fixed cost that does not shrink with the area.
    const bool presentLater = MoreRedrawsQueued();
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
        base::UniqueRegion clip;
        if (partial) {
            clip.Reset(::CreateRectRgnIndirect(&dirty));
            ::SelectClipRgn(memDc.Get(), clip.Get());
        }
        Compose(memDc.Get());
        ::SelectClipRgn(memDc.Get(), nullptr);
        ::UnionRect(&unpresented_, &unpresented_, &dirty);
        if (presentLater) return;
        const RECT changed = unpresented_;
        ::SetRectEmpty(&unpresented_);
        Present(screen.Get(), memDc.Get(), ::EqualRect(&changed, &client) ? nullptr : &changed);
    }
}

bool CLayerWindowCore::MoreRedrawsQueued() {
    // Posted messages only: looking must not run another thread's sent message inside a redraw.
    MSG queued;
    return ::PeekMessageW(&queued, hwnd_, WM_LAYER_REDRAW, WM_LAYER_REDRAW,
                          PM_NOREMOVE | PM_NOYIELD | PM_QS_POSTMESSAGE);
}

void CLayerWindowCore::Present(HDC screen, HDC surfaceDc, const RECT* dirty) {
    RECT window;
    ::GetWindowRect(hwnd_, &window);
    POINT destination = {window.left, window.top};
    SIZE size = {window.right - window.left, window.bottom - window.top};
    // What the system kept of an earlier size is no base for a dirty area: present whole.
    if (size.cx != presentedSize_.cx || size.cy != presentedSize_.cy) dirty = nullptr;
    if (dirty && ::IsRectEmpty(dirty)) return;
    POINT source = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(constantAlpha_), AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info = {};
    info.cbSize = sizeof(info);
    info.hdcDst = screen;
    info.pptDst = &destination;
    info.psize = &size;
    info.hdcSrc = surfaceDc;
    info.pptSrc = &source;
    info.crKey = 0;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = dirty;
    if (::UpdateLayeredWindowIndirect(hwnd_, &info) && !dirty) presentedSize_ = size;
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
    LRESULT code = DefCurrentMessage();
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    OnLayerNcHitTest(x, y);
    if (code == HTCLIENT && dragByBackground_) {
        POINT point = {x, y};
        ::ScreenToClient(hwnd_, &point);
        ILayerControl* control = rootView_->HitTest(point.x, point.y);
        if (!control || control->IsDragThrough()) code = HTCAPTION;
    }
    return code;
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

BOOL CLayerWindowCore::SetTimer(UINT id, UINT elapseMs) {
    if (timers_.count(id)) return TRUE;  // a running timer keeps its first interval
    if (!hwnd_ || !::IsWindow(hwnd_)) return FALSE;
    if (!::SetTimer(hwnd_, id, elapseMs, nullptr)) return FALSE;
    timers_.insert(id);
    return TRUE;
}

BOOL CLayerWindowCore::KillTimer(UINT id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return FALSE;
    if (hwnd_ && ::IsWindow(hwnd_)) ::KillTimer(hwnd_, id);
    timers_.erase(it);
    return TRUE;
}

BOOL CLayerWindowCore::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(hwnd_, msg, wParam, lParam);
}

LRESULT CLayerWindowCore::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(hwnd_, msg, wParam, lParam);
}

void CLayerWindowCore::DropQueuedRedraws() {
    // Posted requests still queued when the window goes would never be delivered: free their RECTs.
    MSG queued;
    while (::PeekMessageW(&queued, hwnd_, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE | PM_NOYIELD))
        delete reinterpret_cast<RECT*>(queued.lParam);
}

void CLayerWindowCore::Invalidate(RECT* area, BOOL redrawBackground) {
    backgroundDirty_ = redrawBackground;
    if (!hwnd_ || !::PostMessageW(hwnd_, WM_LAYER_REDRAW, 0, reinterpret_cast<LPARAM>(area)))
        delete area;  // a request that cannot be posted must not leak its RECT
}

}  // namespace layer
