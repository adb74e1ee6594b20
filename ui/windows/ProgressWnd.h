#pragma once
// The progress controller: starts the engine with itself as the engine's callback, forwards the
// percentage and the end to the main window, records the uninstall date and reports the
// "uninstall_2" event. Its own layered window is created hidden and never shown.
#include <windows.h>

#include <string>

#include "base/Owners.h"
#include "engine/UninstallCallback.h"
#include "engine/UninstallTask.h"
#include "ui/layer/LayerWindowBase.h"
#include "ui/windows/BaseWnd.h"

constexpr wchar_t kProgressWindowClass[] = L"VorlixWallPaperProgressWnd";

class CProgressWnd : public layer::CLayerWindowBase<CProgressWnd>, public IBaseWnd, public IUninstallCallback {
public:
    // Where "today" comes from: the local time, unless a test gives another clock.
    using LocalTimeSource = void(WINAPI*)(LPSYSTEMTIME);

    explicit CProgressWnd(IUninstallTask* task) : task_(task) {}

    void OnLayerCreate() override;

    // IBaseWnd
    void ShowWnd() override;
    void HideWnd() override;
    void SetMainWnd(HWND mainWnd) override { mainWnd_ = mainWnd; }
    void SetRefWnd(HWND refWnd) override { refWnd_ = refWnd; }
    void DestroyWnd() override;

    // IUninstallCallback
    void OnUninstallStart() override;
    void OnProgress(int percent) override;
    void OnUninstallEnd() override;
    void OnRealInstallEnd() override;

    // Waits at most timeoutMs for the engine's last callback; at once when the uninstall was never
    // started. Messages sent to this thread are served meanwhile, because the engine delivers its
    // progress and end by sending to the UI thread and would otherwise wait for us forever.
    void WaitForEngine(DWORD timeoutMs);

    int IsFinished() const { return finished_; }
    const std::wstring& InstallDate() const { return installDate_; }
    void SetLocalTimeSource(LocalTimeSource source) { localTime_ = source; }

private:
    void CreateFinishedEvent();

    HWND refWnd_ = nullptr;
    HWND mainWnd_ = nullptr;
    int finished_ = 0;
    base::UniqueHandle finishedEvent_;
    std::wstring installDate_;
    IUninstallTask* task_;
    LocalTimeSource localTime_ = ::GetLocalTime;
};

// "unistdate" of the product's per-user key: the time as "%04d-%02d-%02d %02d:%02d:%02d", stored
// without a terminating NUL. Failures are ignored; a key that is a registry link is not written
// (the log says so).
void WriteUninstallDate(const SYSTEMTIME& now);
