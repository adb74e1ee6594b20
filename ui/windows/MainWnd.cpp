/*
 * Builds and runs the uninstaller's main layered window: creating it, laying out its controls,
 * reacting to messages, and closing. BuildControls puts a start, a progress and a finish page
 * under the root view as full-size groups, and only one of them is visible at a time. Button
 * commands and the WM_UNINST_* messages move between the pages, advance the progress bar or close
 * the window. The engine is reached only through task_, and the two helpers question_ and
 * progress_ both get the main HWND in OnLayerCreate before either is shown. Every close request
 * ends in OnClose, which closing_ lets run only once.
 */
#include "ui/windows/MainWnd.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "app/runmode/CommandParser.h"
#include "app/runmode/InstanceMutex.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "base/WindowMessages.h"
#include "config/RunConfig.h"
#include "report/net/FeedbackConfig.h"
#include "report/net/NetLibrary.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/MessageLoop.h"
#include "ui/layer/ResourceCache.h"

using namespace layer;

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
}  // namespace

std::wstring MainWindowTitle() { return std::wstring(L"卸载") + kProductDisplayName; }

HWND CMainWnd::CreateMainWindow() {
    // The rectangle is empty because OnLayerCreate sets the logical size and then centres the
    // window.
    const RECT empty = {0, 0, 0, 0};
    // The window draws no caption; the title names it in the taskbar and Alt+Tab.
    return CWindowImplBase::Create(kMainWindowClass, nullptr, empty, MainWindowTitle().c_str(), WS_POPUP,
                                   WS_EX_LAYERED);
}

// Callers pass the id, so the fixed command ids and the ids drawn from nextId_ (2000 on) never
// collide; the control is returned so the caller can style it.
template <typename T>
T* CMainWnd::Add(CLayerControlGroup* parent, int id, int x, int y, int cx, int cy) {
    T* control = new T;
    control->Create(hwnd_, this, id, x, y, cx, cy, 0);
    parent->AddChild(control);
    return control;
}

// Every page covers the whole 450 x 491 client area and takes the next free id; visible is 1 or 0.
CLayerControlGroup* CMainWnd::AddPage(int visible) {
    auto* page = Add<CLayerControlGroup>(GetRootView(), nextId_++, 0, 0, kWidth, kHeight);
    page->SetVisible(visible, 0);
    return page;
}

CLayerLabelCtrl* CMainWnd::AddLabel(CLayerControlGroup* page, int x, int y, int cx, int cy, const wchar_t* text,
                                    int fontId) {
    auto* label = Add<CLayerLabelCtrl>(page, nextId_++, x, y, cx, cy);
    label->SetFormat(0);
    label->SetFont(CResourceCache::Instance().GetFont(fontId));
    label->SetTextColor(kWhite, 0);
    label->SetText(text, 0);
    return label;
}

// A null text makes an image-only button, like close and minimize, and such a button gets no font
// or colour.
CLayerButtonCtrl* CMainWnd::AddButton(CLayerControlGroup* page, int id, int x, int y, int cx, int cy, int imageId,
                                      const wchar_t* text) {
    auto* button = Add<CLayerButtonCtrl>(page, id, x, y, cx, cy);
    button->SetImage(CResourceCache::Instance().GetImage(imageId));
    if (text) {
        button->SetFont(CResourceCache::Instance().GetFont(kFont22));
        button->SetTextColor(kWhite, 0);
        button->SetText(text, 0);
    }
    return button;
}

void CMainWnd::BuildControls() {
    CResourceCache& cache = CResourceCache::Instance();
    // The background is decoration (id 0): readers leave it out.
    Add<CLayerImageCtrl>(GetRootView(), 0, 0, 0, kWidth, kHeight)->SetImage(cache.GetImage(kImageBackground), 0);

    startPage_ = AddPage(1);
    startAnimation_ = Add<CLayerAnimateCtrl>(startPage_, nextId_++, 166, 141, 110, 110);
    startAnimation_->SetStrip(cache.GetImage(kImageStartAnimation), 50, 0);
    startAnimation_->SetIdleImage(cache.GetImage(kImageStartIdle));
    startAnimation_->Start();
    AddButton(startPage_, kCmdUninstallNow, 141, 333, 157, 45, kImageButton, L"立即卸载")
        ->SetKeyRole(KeyRole::kDefault);
    keepData_ = Add<CLayerCheckboxCtrl>(startPage_, nextId_++, 47, 433, 120, 16);
    keepData_->SetImage(cache.GetImage(kImageCheckBox));
    keepData_->SetFont(cache.GetFont(kFont12));
    keepData_->SetTextColor(kWhite, 0);
    keepData_->SetText(L"保留壁纸数据", 0);
    keepData_->SetCheck(1, 0);

    // The range is 100, and WM_UNINST_PROGRESS clamps positions to at most 99, so the bar only
    // looks full once the finish page replaces it.
    progressPage_ = AddPage(0);
    progressBar_ = Add<InstallProgressBar>(progressPage_, nextId_++, 50, 358, 308, 6);
    progressBar_->SetRange(100, 0);
    progressBar_->SetPos(0, 0);
    progressBar_->SetTrackImage(cache.GetImage(kImageProgressTrack), 3, 3);
    percentLabel_ = AddLabel(progressPage_, 370, 351, 50, 22, L"0%", kFont14);
    progressAnimation_ = Add<CLayerAnimateCtrl>(progressPage_, nextId_++, 144, 120, 154, 154);
    progressAnimation_->SetStrip(cache.GetImage(kImageProgressAnimation), 40, 1);
    statusLabel_ = AddLabel(progressPage_, 50, 379, 250, 20, L"正在卸载.. ", kFont14);

    finishPage_ = AddPage(0);
    finishAnimation_ = Add<CLayerAnimateCtrl>(finishPage_, nextId_++, 172, 130, 110, 110);
    finishAnimation_->SetStrip(cache.GetImage(kImageFinishAnimation), 50, 0);
    finishAnimation_->SetIdleImage(cache.GetImage(kImageFinishIdle));
    AddLabel(finishPage_, 177, 301, 150, 22, L"期待下次再会~", kFont16);
    AddButton(finishPage_, kCmdFinished, 151, 354, 157, 45, kImageButton, L"卸载完成")->SetKeyRole(KeyRole::kDefault);

    // After every page exists, the visibility is set again with a second argument of 1, leaving
    // the start page as the only one shown. The progress animation stays stopped until
    // StartUninstall starts it.
    startPage_->SetVisible(1, 1);
    progressPage_->SetVisible(0, 1);
    finishPage_->SetVisible(0, 1);
    progressAnimation_->Stop();

    // Esc does what the close button does on every page.
    CLayerButtonCtrl* close = AddButton(GetRootView(), kCmdClose, 378, 36, 21, 18, kImageClose, nullptr);
    close->SetKeyRole(KeyRole::kCancel);
    close->SetAccessibleName(L"关闭");
    AddButton(GetRootView(), kCmdMinimize, 338, 36, 21, 18, kImageMinimize, nullptr)->SetAccessibleName(L"最小化");
}

void CMainWnd::OnLayerCreate() {
    std::vector<int> reasons;  // asked for so that the server's answer is in before the window shows
    UninstallFeedbackConfig::Instance()->GetFeedback(reasons);

    // Logical pixels: the window takes the DPI of the monitor it opens on.
    SetLogicalSize(kWidth, kHeight);
    width_ = kWidth;
    height_ = kHeight;
    BuildControls();
    CenterWindow();

    // Both helpers need the main window before either can be shown. In a silent run the main
    // window itself is never shown, and the relay is anchored to it instead.
    question_.SetMainWnd(hwnd_);
    progress_.SetMainWnd(hwnd_);
    if (CCommandParser::Instance()->IsSilent()) {
        question_.SetRefWnd(hwnd_);
        question_.ShowWnd();
    } else {
        ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    }

    // The network library is loaded from the utils folder relative to the current directory, not
    // the module's directory.
    CUpLoadMgr::Get().Init(base::JoinPath(base::JoinPath(L".", kUtilsFolder), kNetworkLibraryFile));

    // The channel id is lowercased first, so the substring match ignores case.
    std::wstring channel = ReadChannelId();
    std::transform(channel.begin(), channel.end(), channel.begin(), [](wchar_t c) { return std::towlower(c); });
    if (channel.find(L"duzazov") != std::wstring::npos) CUninstallConfig::Instance()->RequestQuestionnaire();
}

BOOL CMainWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
    // If the layered base class handles the message, none of the cases below run for it.
    if (CLayerWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId)) return TRUE;
    result = 0;
    switch (msg) {
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kCmdUninstallNow:
                    StartUninstall();
                    return TRUE;
                case kCmdClose:
                case kCmdFinished:
                    OnClose();
                    return TRUE;
                case kCmdMinimize:
                    ::ShowWindow(hwnd_, SW_MINIMIZE);
                    return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            // The system keeps its own bits in the low four of wParam.
            if ((wParam & 0xFFF0) == SC_RESTORE) Invalidate(nullptr, FALSE);
            return FALSE;
        // Only wParam 3 with a nonzero lParam starts the uninstall through the relay. Any other
        // result, for example wParam 3 with lParam 0, closes the window.
        case WM_UNINST_RESULT:
            if (lParam != 0 && wParam == 3)
                StartFromRelay();
            else
                OnClose();
            return TRUE;
        case WM_UNINST_BRING_TO_FRONT:
            BringToFront();
            return TRUE;
        case WM_UNINST_PROGRESS:
            // Values above 99 are clamped, so a wParam of 150 shows 99%.
            ShowProgress(static_cast<int>(std::min<WPARAM>(wParam, 99)));
            return TRUE;
        case WM_UNINST_FINISHED:
            ShowFinishPage();
            return TRUE;
    }
    return FALSE;
}

// The checkbox decides what happens to user data: checked sends SetRemoveUserData(0) and unchecked
// sends 1. The controller is anchored to the relay's window before it is shown.
void CMainWnd::StartUninstall() {
    startPage_->SetVisible(0, 1);
    progressPage_->SetVisible(1, 1);
    finishPage_->SetVisible(0, 1);
    progressAnimation_->Start();
    progress_.SetRefWnd(question_.Handle());
    task_->SetRemoveUserData(keepData_->GetCheck() ? 0 : 1);
    progress_.ShowWnd();
}

void CMainWnd::StartFromRelay() {
    progress_.SetRefWnd(question_.Handle());
    progress_.ShowWnd();
    // From now on, BringToFront raises the progress controller's window instead of the main
    // window.
    frontState_ = kFrontRelay;
}

void CMainWnd::ShowProgress(int percent) {
    // For example, a percent of 42 moves the bar to 42 and sets the label to "42%".
    progressBar_->SetPos(static_cast<unsigned long long>(percent), 1);
    wchar_t text[16];
    std::swprintf(text, 16, L"%d%%", percent);
    percentLabel_->SetText(text, 1);
}

void CMainWnd::ShowFinishPage() {
    startPage_->SetVisible(0, 1);
    progressPage_->SetVisible(0, 1);
    finishPage_->SetVisible(1, 1);
    progressAnimation_->Stop();
    finishAnimation_->Start();
}

void CMainWnd::BringToFront() {
    // The target is restored if minimized and shown if hidden before being made foreground,
    // because SetForegroundWindow alone does neither.
    HWND target = frontState_ == kFrontRelay ? progress_.GetHWND() : hwnd_;
    if (::IsIconic(target)) ::ShowWindow(target, SW_RESTORE);
    if (!::IsWindowVisible(target)) ::ShowWindow(target, SW_SHOW);
    ::SetForegroundWindow(target);
}

void CMainWnd::OnClose() {
    // The wait below serves sent messages; a second close arriving through it must not start over.
    if (closing_) return;
    // The window is hidden first, then the pending request is cancelled and the instance mutexes
    // are released, all before the long engine wait.
    closing_ = true;
    ::ShowWindow(hwnd_, SW_HIDE);
    CUninstallConfig::Instance()->CancelRequest();
    InstanceMutex().ReleaseAll();
    WriteLog(L"CMainWnd::OnClose");
    // This blocks for up to kEngineWaitMs (1200000 ms). The engine callback is detached only after
    // the wait, and the window is destroyed and the loop ended only after that.
    progress_.WaitForEngine(kEngineWaitMs);
    WriteLog(L"CMainWnd::OnClose finish");
    task_->DetachCallback();
    DestroyWindow();
    ::PostQuitMessage(0);
}

// This overload uses the process's task object.
void RunMainWindow(HINSTANCE instance) { RunMainWindow(instance, UninstallTask()); }

void RunMainWindow(HINSTANCE, IUninstallTask* task) {
    CMessageLoop loop;
    auto window = std::make_unique<CMainWnd>(task);
    if (window->CreateMainWindow())
        loop.Run();
    else
        WriteLog(L"create main window failed: %u", ::GetLastError());
    // The window object is destroyed here, after the loop has returned, still on the calling
    // thread.
    window.reset();
}
