#pragma once
// Helpers of the window tests and the snapshot tool: a task object that records what the windows
// ask of the engine, a stand-in for the engine's UI-call window, a pump that notices WM_QUIT, and a
// way to bring the main window to each of its pages with the animations at a fixed frame.
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/runmode/CommandParser.h"
#include "engine/UninstallTask.h"
#include "ui/windows/MainWnd.h"

namespace windows_test {

// The run mode for the scope of the owner.
class ScopedCommandLine {
public:
    explicit ScopedCommandLine(const wchar_t* text) { CCommandParser::Instance()->Parse(text); }
    ~ScopedCommandLine() { CCommandParser::Instance()->Parse(L""); }
    ScopedCommandLine(const ScopedCommandLine&) = delete;
    ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;
};

// Records calls in order ("remove=0", "remove=1", "start", "detach"); StartUninstall also runs
// onStart with the callback. Calls may come from several threads.
class FakeTask : public IUninstallTask {
public:
    int PreInitCheck() override { return 0; }
    BOOL InitConfig(HINSTANCE, int, const wchar_t*, const wchar_t*) override { return TRUE; }
    void StartUninstall(IUninstallCallback* callback) override;
    void WriteTaskLog(const wchar_t*) override {}
    int QueryCompanionValue() override { return 0; }
    void SetUnusedFlag(int) override {}
    void Reserved6() override {}
    void SetRemoveUserData(int remove) override { Record(remove ? "remove=1" : "remove=0"); }
    void SetInstallDir(const wchar_t*) override {}
    void GetInstallDir(wchar_t* buffer, int size) override {
        if (size > 0) buffer[0] = L'\0';
    }
    void DetachCallback() override { Record("detach"); }
    int Reserved11() override { return 1; }
    void Reserved12() override {}

    void Record(const std::string& call);
    std::vector<std::string> Calls();
    IUninstallCallback* Callback();

    std::function<void(IUninstallCallback*)> onStart;

private:
    std::mutex lock_;
    std::vector<std::string> calls_;
    IUninstallCallback* callback_ = nullptr;
};

// A message-only window of the UI thread that runs functions sent to it from other threads, as the
// engine's UI-call window does with its callbacks.
class UiCaller {
public:
    UiCaller();
    ~UiCaller();
    UiCaller(const UiCaller&) = delete;
    UiCaller& operator=(const UiCaller&) = delete;
    // Runs fn on the window's thread and waits for it.
    void Call(const std::function<void()>& fn);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
};

// Runs the thread's messages until WM_QUIT (true), until done answers true, or for ms at most.
bool PumpUntilQuit(DWORD ms, const std::function<bool()>& done = nullptr);

// A click with the left button at a client point, as the mouse would give it.
void ClickAt(HWND hwnd, int x, int y);
// A key pressed and released, posted as the keyboard delivers it to the focused window.
void PostKey(HWND hwnd, WPARAM key);

// The primary monitor's work area (the display here has one monitor).
RECT PrimaryWorkArea();
// "" when the window lies inside the primary monitor's work area, centred in it give or take the odd
// pixel; otherwise where it lies.
std::string CentringFault(HWND hwnd);

enum class Page { kStart, kProgress, kFinish };

// Drives a created, non-silent main window with a FakeTask behind it to the page, and leaves every
// animation at a fixed frame (the start and finish ones on their idle image, the progress one
// stopped on its first frame, the bar at 57%). Then composes the surface once more.
bool DriveToPage(CMainWnd& window, FakeTask& task, Page page);

}  // namespace windows_test
