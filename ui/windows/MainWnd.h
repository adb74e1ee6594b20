#pragma once
// The working copy's user interface: the main window with its three pages (start, progress,
// finish), run on the calling (UI) thread until the window closes. In a silent run the window stays
// hidden and starts the uninstall by itself through the relay.
#include <windows.h>

#include <string>

#include "engine/UninstallTask.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerControlGroup.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/LayerWindowBase.h"
#include "ui/windows/ProgressWnd.h"
#include "ui/windows/QuestionWnd.h"

// Command ids fixed by the layout; every other control takes an id from 2000 on.
constexpr int kCmdUninstallNow = 1003;
constexpr int kCmdClose = 1004;
constexpr int kCmdMinimize = 1007;
constexpr int kCmdFinished = 1012;

// The main window's title, as the Start-menu shortcut names the uninstaller: "卸载" and the
// product's name.
std::wstring MainWindowTitle();

class CMainWnd : public layer::CLayerWindowBase<CMainWnd> {
public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 491;
    // How long closing waits for the engine to finish.
    static constexpr DWORD kEngineWaitMs = 1200000;
    // The front state after the uninstall was started through the silent relay.
    static constexpr int kFrontRelay = 4;

    // The engine is reached only through task (the process's task object unless a test passes one).
    explicit CMainWnd(IUninstallTask* task = UninstallTask()) : progress_(task), task_(task) {}

    // As the entry point creates it: WS_POPUP with WS_EX_LAYERED, its title, no parent, an empty
    // rectangle; the window sizes, places and shows itself.
    HWND CreateMainWindow();

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;
    void OnLayerCreate() override;
    // The background image control draws the background, and its alpha shapes the window.
    void DrawBackground(HDC, RECT) override {}

    // The parts tests and screenshots look at.
    layer::CLayerCheckboxCtrl* KeepDataCheckBox() const { return keepData_; }
    layer::CLayerControlGroup* StartPage() const { return startPage_; }
    layer::CLayerControlGroup* ProgressPage() const { return progressPage_; }
    layer::CLayerControlGroup* FinishPage() const { return finishPage_; }
    layer::InstallProgressBar* ProgressBar() const { return progressBar_; }
    layer::CLayerLabelCtrl* PercentLabel() const { return percentLabel_; }
    layer::CLayerAnimateCtrl* StartAnimation() const { return startAnimation_; }
    layer::CLayerAnimateCtrl* ProgressAnimation() const { return progressAnimation_; }
    layer::CLayerAnimateCtrl* FinishAnimation() const { return finishAnimation_; }
    CProgressWnd& ProgressController() { return progress_; }
    int FrontState() const { return frontState_; }

private:
    template <typename T>
    T* Add(layer::CLayerControlGroup* parent, int id, int x, int y, int cx, int cy);
    layer::CLayerControlGroup* AddPage(int visible);
    layer::CLayerLabelCtrl* AddLabel(layer::CLayerControlGroup* page, int x, int y, int cx, int cy, const wchar_t* text,
                                     int fontId);
    layer::CLayerButtonCtrl* AddButton(layer::CLayerControlGroup* page, int id, int x, int y, int cx, int cy,
                                       int imageId, const wchar_t* text);
    void BuildControls();

    void StartUninstall();
    void StartFromRelay();
    void ShowProgress(int percent);
    void ShowFinishPage();
    void BringToFront();
    void OnClose();

    layer::CLayerCheckboxCtrl* keepData_ = nullptr;
    layer::CLayerControlGroup* startPage_ = nullptr;
    layer::CLayerControlGroup* progressPage_ = nullptr;
    layer::CLayerControlGroup* finishPage_ = nullptr;
    layer::InstallProgressBar* progressBar_ = nullptr;
    layer::CLayerLabelCtrl* percentLabel_ = nullptr;
    layer::CLayerLabelCtrl* statusLabel_ = nullptr;
    layer::CLayerAnimateCtrl* startAnimation_ = nullptr;
    layer::CLayerAnimateCtrl* progressAnimation_ = nullptr;
    layer::CLayerAnimateCtrl* finishAnimation_ = nullptr;
    CQuestionWnd question_;
    CProgressWnd progress_;
    int frontState_ = 1;
    int width_ = kWidth;
    int height_ = kHeight;
    IUninstallTask* task_;
    int nextId_ = 2000;
    bool closing_ = false;
};

// Runs a message loop for this thread, creates the main window, runs the loop until WM_QUIT, then
// destroys the window object.
void RunMainWindow(HINSTANCE instance);
// The same with the engine reached through task.
void RunMainWindow(HINSTANCE instance, IUninstallTask* task);
