// STAND-IN, to be deleted when the real main window (ui/windows) is merged: it only links the
// entry point and lets a silent run go through; a shown run ends here at once, since nobody has
// been asked. A silent run starts the uninstall without any window, pumps
// this thread's messages (the engine reports through the UI-call window) until the engine's last
// report, then lets go of the single-instance mutex and detaches, as the main window's close does.
#include <windows.h>

#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "base/Owners.h"
#include "engine/UninstallCallback.h"
#include "engine/UninstallTask.h"
#include "ui/windows/MainWnd.h"

namespace {

class CStandInCallback : public IUninstallCallback {
public:
    void OnUninstallStart() override {}
    void OnProgress(int) override {}
    void OnUninstallEnd() override {}
    void OnRealInstallEnd() override { ::SetEvent(done_.Get()); }
    HANDLE Done() const { return done_.Get(); }

private:
    base::UniqueHandle done_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace

void RunMainWindow(HINSTANCE) {
    if (!CCommandParser::Instance()->IsSilent()) return;
    CStandInCallback callback;
    IUninstallTask* task = UninstallTask();
    task->StartUninstall(&callback);
    for (;;) {
        HANDLE done = callback.Done();
        if (::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    InstanceMutex().ReleaseAll();
    task->DetachCallback();
}
