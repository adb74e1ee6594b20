#include "ui/windows/MessageBox.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "base/WindowMessages.h"
#include "ui/layer/Dpi.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerKeyboard.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/WindowImpl.h"

namespace {

std::atomic<bool> gSuppressed{false};

struct ButtonChoice {
    const wchar_t* text;
    int id;  // 0: no button
};
struct ButtonsOfType {
    UINT type;
    ButtonChoice right;
    ButtonChoice left;
};
constexpr ButtonsOfType kButtonsByType[] = {
    {MB_OK, {L"确定", IDOK}, {nullptr, 0}},
    {MB_OKCANCEL, {L"取消", IDCANCEL}, {L"确定", IDOK}},
    {MB_YESNO, {L"是", IDYES}, {L"否", IDNO}},
};

// Two faces of 118 x 33, each 38 pixels in from its side of the 381-pixel box.
constexpr RECT kRightButton = {225, 126, 225 + 118, 126 + 33};
constexpr RECT kLeftButton = {38, 126, 38 + 118, 126 + 33};
constexpr RECT kLabel = {95, 42, 95 + 254, 42 + 50};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSecondaryText = RGB(0xAA, 0xAA, 0xAA);
constexpr int kCornerEllipse = 12;
constexpr BYTE kConstantAlpha = 255;  // the picture's own alpha alone shapes the box

}  // namespace

void SetMessageBoxSuppressed(bool suppressed) { gSuppressed = suppressed; }
bool IsMessageBoxSuppressed() { return gSuppressed; }

int ShowMessageBox(const wchar_t* text, UINT type) {
    if (gSuppressed) return -1;
    CMessageBox box(text, type);
    return static_cast<int>(box.DoModal(::GetModuleHandleW(nullptr), kMessageBoxDialogId, ::GetActiveWindow()));
}

CMessageBox::CMessageBox(const wchar_t* text, UINT type)
    : rootView_(new layer::CLayerControlRootView), type_(type), text_(text ? text : L"") {
    for (const ButtonsOfType& entry : kButtonsByType)
        if (entry.type == (type & 0xF)) {
            rightButtonId_ = entry.right.id;
            leftButtonId_ = entry.left.id;
        }
}

CMessageBox::~CMessageBox() { rootView_->Release(); }

BOOL CMessageBox::ProcessDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    // The box has no mouse hooks of its own: its buttons are all it reacts to.
    if (mouse_.Route(hwnd_, *rootView_, msg, wParam, lParam, nullptr)) return TRUE;
    // The yes/no offer also answers to the keys of its words' initials, as the system's boxes do.
    if (msg == WM_KEYDOWN && (type_ & 0xF) == MB_YESNO && (wParam == 'Y' || wParam == 'N')) {
        EndDialog(wParam == 'Y' ? IDYES : IDNO);
        return TRUE;
    }
    if (layer::RouteKeyboard(hwnd_, *rootView_, msg, wParam, lParam)) return TRUE;
    switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = TRUE;
            return TRUE;
        case WM_GETOBJECT:
            return accessible_.OnGetObject(hwnd_, rootView_, wParam, lParam, &result);
        case WM_DESTROY:
            accessible_.Disconnect();
            KillAllTimers();
            layer::DropQueuedRedraws(hwnd_);
            rootView_->OnDestroy();
            return TRUE;
        case WM_SIZE: {
            // The system owns the region once SetWindowRgn accepts it. The extra pixel keeps the
            // right and bottom edges, which a region leaves out. The corners round as the artwork
            // does at this DPI.
            const int corner = layer::ToDevice(kCornerEllipse, rootView_->GetDpi());
            HRGN region = ::CreateRoundRectRgn(0, 0, LOWORD(lParam) + 1, HIWORD(lParam) + 1, corner, corner);
            if (region && !::SetWindowRgn(hwnd_, region, TRUE)) ::DeleteObject(region);
            return TRUE;
        }
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps = {};
            HDC target = msg == WM_PAINT ? ::BeginPaint(hwnd_, &ps) : reinterpret_cast<HDC>(wParam);
            if (surface_) {
                base::UniqueMemDc memDc(::CreateCompatibleDC(target));
                base::ScopedSelectObject select(memDc.Get(), surface_.Get());
                ::BitBlt(target, 0, 0, surfaceSize_.cx, surfaceSize_.cy, memDc.Get(), 0, 0, SRCCOPY);
            }
            if (msg == WM_PAINT) ::EndPaint(hwnd_, &ps);
            return TRUE;
        }
        case WM_CLOSE:
            EndDialog(kMessageBoxClosed);
            return TRUE;
        case WM_NCHITTEST:
            // Dragged by its background, label and artwork; only the buttons take clicks.
            result = layer::DragByBackgroundHitTest(hwnd_, *rootView_, ::DefWindowProcW(hwnd_, WM_NCHITTEST, 0, lParam),
                                                    lParam);
            return TRUE;
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam));
        case WM_GETDLGCODE:
            // Tab moves between the box's own buttons; Enter and Esc stay the dialog manager's
            // (IDOK and IDCANCEL).
            result = DLGC_WANTTAB;
            return TRUE;
        case WM_TIMER:
            rootView_->OnTimer(static_cast<UINT>(wParam));
            return TRUE;
        case WM_LAYER_REDRAW:
            OnRedraw(reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case WM_DPICHANGED:
            // Handled here, not by the dialog manager's own scaling: the box's size is its picture's.
            OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return TRUE;
        case WM_GETDPISCALEDSIZE:
            *reinterpret_cast<SIZE*>(lParam) =
                layer::ToDevice(SIZE{kMessageBoxWidth, kMessageBoxHeight}, static_cast<int>(wParam));
            result = TRUE;
            return TRUE;
        default:
            return FALSE;
    }
}

void CMessageBox::OnInitDialog() {
    // The dialog manager gives DS_MODALFRAME a frame; the layered picture covers the whole window,
    // so the frame goes and the client area is the window. A box over a window of ours is a tool
    // window; a box with no owner (stage 1 asks before any window exists) is the program's only
    // window while it waits, so it takes a taskbar button and an Alt+Tab place of its own.
    const LONG_PTR exStyle = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    const LONG_PTR role = ::GetWindow(hwnd_, GW_OWNER) ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    const LONG_PTR wanted = (exStyle | WS_EX_LAYERED | role) &
                            ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | ((WS_EX_TOOLWINDOW | WS_EX_APPWINDOW) & ~role));
    if (wanted != exStyle) ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, wanted);
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(layer::ProgramIcon(false)));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(layer::ProgramIcon(true)));
    // Sized for the monitor it is centred on below.
    ApplyDpi(layer::PlacementDpi(hwnd_));
    ::SetWindowPos(hwnd_, nullptr, 0, 0, surfaceSize_.cx, surfaceSize_.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    layer::CenterWindow(hwnd_);
    // No caption shows it, but screen readers and automation read the box's text from here.
    ::SetWindowTextW(hwnd_, text_.c_str());

    const RECT client = {0, 0, kMessageBoxWidth, kMessageBoxHeight};
    rootView_->Create(hwnd_, this, -1, client, 0);
    BuildControls(client);
    Invalidate(nullptr, TRUE);
}

void CMessageBox::ApplyDpi(int dpi) {
    rootView_->SetDpi(dpi);
    surfaceSize_ = layer::ToDevice(SIZE{kMessageBoxWidth, kMessageBoxHeight}, dpi);
    surface_.Reset(layer::CreateDib32(surfaceSize_.cx, surfaceSize_.cy, &surfaceBits_));  // bottom-up rows
}

void CMessageBox::OnDpiChanged(int dpi, const RECT* suggested) {
    if (dpi <= 0 || dpi == rootView_->GetDpi()) return;
    ApplyDpi(dpi);
    // The suggestion is the system's scaling of the size answered to WM_GETDPISCALEDSIZE; the
    // surface keeps the box's own size at this DPI (the region follows the window in WM_SIZE).
    if (suggested)
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate(nullptr, TRUE);
}

void CMessageBox::BuildControls(const RECT& client) {
    layer::CResourceCache& cache = layer::CResourceCache::Instance();

    // The artwork is decoration (id 0): readers leave it out.
    auto* artwork = new layer::CLayerImageCtrl;
    artwork->Create(hwnd_, this, 0, client, 0);
    artwork->SetImage(cache.GetImage(layer::kImageMessageBox), 0);
    rootView_->AddChild(artwork);

    auto* label = new layer::CLayerLabelCtrl;
    label->Create(hwnd_, this, kMessageBoxTextId, kLabel, 0);
    label->SetFont(cache.GetFont(layer::kFont18));
    label->SetTextColor(kWhite, 0);
    label->SetFormat(0);  // left, top, wrapping
    label->SetText(text_, 0);
    rootView_->AddChild(label);

    for (const ButtonsOfType& entry : kButtonsByType) {
        if (entry.type != (type_ & 0xF)) continue;
        struct Face {
            const ButtonChoice& choice;
            RECT rect;
            int image;
            COLORREF color;
        };
        const Face faces[] = {{entry.right, kRightButton, layer::kImageDialogButton, kWhite},
                              {entry.left, kLeftButton, layer::kImageSecondaryButton, kSecondaryText}};
        for (const Face& face : faces) {
            if (!face.choice.id) continue;
            auto* button = new layer::CLayerButtonCtrl;
            button->Create(hwnd_, this, face.choice.id, face.rect, 0);
            button->SetImage(cache.GetImage(face.image));
            button->SetFont(cache.GetFont(layer::kFont14));
            button->SetTextColor(face.color, 0);
            button->SetText(face.choice.text, 0);
            rootView_->AddChild(button);
            // The keyboard starts on the button the system's box would: OK or Yes.
            if (face.choice.id == IDOK || face.choice.id == IDYES) rootView_->SetFocusedControl(button);
        }
    }
}

void CMessageBox::OnRedraw(RECT* areaPointer) {
    std::unique_ptr<RECT> area(areaPointer);  // the message's RECT is ours on every path
    layer::SetAntialiasedText(true);
    if (!surface_ || !surfaceBits_) return;
    base::ScopedGetDC screen(nullptr);
    base::UniqueMemDc memDc(::CreateCompatibleDC(screen.Get()));
    base::ScopedSelectObject select(memDc.Get(), surface_.Get());
    ComposeSurface(memDc.Get());
    presenter_.Present(hwnd_, screen.Get(), memDc.Get(), kConstantAlpha, nullptr);
}

void CMessageBox::ComposeSurface(HDC surfaceDc) {
    // The box has no background of its own: transparent, then the controls (the artwork first).
    // The whole surface is recomposed even for a partial request; it is small.
    ::GdiFlush();
    std::memset(surfaceBits_, 0, static_cast<size_t>(surfaceSize_.cx) * surfaceSize_.cy * 4);
    rootView_->Paint(surfaceDc);
    ::GdiFlush();
}

BOOL CMessageBox::OnCommand(WORD id) {
    if (id == kMessageBoxCloseCommand) {
        EndDialog(kMessageBoxClosed);
        return TRUE;
    }
    // Enter and Esc arrive as IDOK and IDCANCEL: without a button of that id they change nothing.
    if (id < 1 || (id != leftButtonId_ && id != rightButtonId_)) return FALSE;
    EndDialog(id);
    return TRUE;
}

void CMessageBox::Invalidate(RECT* area, BOOL) {
    // The box has no background cache to re-render, so the background flag changes nothing.
    layer::PostRedraw(hwnd_, area);
}
