/*
 * Builds a 450×491 demonstration page of layered controls and steps it as if an uninstall were
 * running. OnLayerCreate sizes the window and fills its root view through Add, which creates each
 * control with the next id from nextId_. The close and minimize buttons get fixed ids, and
 * ProcessWindowMessage maps their commands to window actions. Step uses the animation, progress
 * bar and percent label kept by OnLayerCreate, so it must only run after creation.
 */
#include "ui/layer/viewer/ShowcaseWindow.h"

#include <cwchar>

#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/ResourceCache.h"

using namespace layer;

namespace layer_viewer {

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kCloseId = 1004;
constexpr int kMinimizeId = 1007;
}  // namespace

template <typename T>
T* ShowcaseWindow::Add(int x, int y, int cx, int cy) {
    // Each control is created against this window and appended to the root view; ids come from
    // nextId_ in the order controls are added.
    T* control = new T;
    control->Create(hwnd_, this, nextId_++, x, y, cx, cy, 0);
    GetRootView()->AddChild(control);
    return control;
}

CLayerLabelCtrl* ShowcaseWindow::AddLabel(int x, int y, int cx, int cy, const wchar_t* text) {
    auto* label = Add<CLayerLabelCtrl>(x, y, cx, cy);
    // Format 0 means no single-line or centring flags, as in the sixth label test case.
    label->SetFormat(0);
    label->SetFont(CResourceCache::Instance().GetFont(kFont14));
    label->SetTextColor(kWhite, 0);
    label->SetText(text, 0);
    return label;
}

BOOL ShowcaseWindow::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                          DWORD mapId) {
    // The layer base handles the message first; only what it leaves unhandled reaches the checks
    // below.
    if (CLayerWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wParam) == kMinimizeId) {
        ::ShowWindow(hwnd_, SW_MINIMIZE);
        return TRUE;
    }
    // The close button's command and WM_CLOSE both destroy the window.
    if ((msg == WM_COMMAND && LOWORD(wParam) == kCloseId) || msg == WM_CLOSE) {
        DestroyWindow();
        return TRUE;
    }
    // FALSE is still returned after the quit is posted, so WM_DESTROY also gets its default
    // processing.
    if (msg == WM_DESTROY && quitOnClose_) ::PostQuitMessage(0);
    return FALSE;
}

void ShowcaseWindow::OnLayerCreate() {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 450, 491, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    CResourceCache& cache = CResourceCache::Instance();

    Add<CLayerImageCtrl>(0, 0, 450, 491)->SetImage(cache.GetImage(kImageBackground), 0);

    animation_ = Add<CLayerAnimateCtrl>(148, 70, 154, 154);
    // The animation strip runs at 40 ms per frame.
    animation_->SetStrip(cache.GetImage(kImageProgressAnimation), 40, 1);

    AddLabel(50, 258, 250, 20, L"正在卸载.. ");

    progress_ = Add<InstallProgressBar>(50, 290, 308, 6);
    progress_->SetTrackImage(cache.GetImage(kImageProgressTrack), 3, 3);
    progress_->SetRange(100, 0);
    // Position 57 of 100 matches the "57%" text in the label added next.
    progress_->SetPos(57, 0);

    percent_ = AddLabel(370, 283, 50, 22, L"57%");

    auto* uninstall = Add<CLayerButtonCtrl>(60, 333, 157, 45);
    uninstall->SetImage(cache.GetImage(kImageButton));
    uninstall->SetFont(cache.GetFont(kFont22));
    uninstall->SetTextColor(kWhite, 0);
    uninstall->SetText(L"立即卸载", 0);

    auto* cancel = Add<CLayerButtonCtrl>(250, 339, 118, 33);
    cancel->SetImage(cache.GetImage(kImageSecondaryButton));
    cancel->SetFont(cache.GetFont(kFont14));
    cancel->SetTextColor(0xAAAAAA, 0);
    cancel->SetText(L"取消", 0);

    auto* keep = Add<CLayerCheckboxCtrl>(47, 433, 120, 16);
    keep->SetImage(cache.GetImage(kImageCheckBox));
    keep->SetFont(cache.GetFont(kFont12));
    keep->SetTextColor(kWhite, 0);
    keep->SetText(L"保留壁纸数据", 0);
    keep->SetCheck(1, 0);

    Add<CLayerImageCtrl>(22, 92, 110, 110)->SetImage(cache.GetImage(kImageFinishIdle), 0);
    Add<CLayerImageCtrl>(318, 92, 110, 110)->SetImage(cache.GetImage(kImageStartIdle), 0);

    auto* close = new CLayerButtonCtrl;
    // Fixed ids 1004 and 1007 are what ProcessWindowMessage looks for, so these two buttons bypass
    // Add's id counter.
    close->Create(hwnd_, this, kCloseId, 378, 36, 21, 18, 0);
    close->SetImage(cache.GetImage(kImageClose));
    GetRootView()->AddChild(close);
    auto* minimize = new CLayerButtonCtrl;
    minimize->Create(hwnd_, this, kMinimizeId, 338, 36, 21, 18, 0);
    minimize->SetImage(cache.GetImage(kImageMinimize));
    GetRootView()->AddChild(minimize);

    // Centring runs last, after the window has its final size.
    CenterWindow();
}

void ShowcaseWindow::Step(unsigned long long position) {
    // Calling OnTimer with the animation's own id advances it one frame, as if its timer had
    // fired.
    animation_->OnTimer(static_cast<UINT>(animation_->GetID()));
    progress_->SetPos(position, 1);
    wchar_t text[16];
    // A position of 57 becomes "57%", since %% writes a literal percent sign.
    std::swprintf(text, 16, L"%llu%%", position);
    percent_->SetText(text, 1);
}

}  // namespace layer_viewer
