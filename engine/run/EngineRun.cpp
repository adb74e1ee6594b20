// engine-run.exe: runs the uninstall engine without its windows, printing each report.
//
//   engine-run.exe [--remove-user-data]
//
// Exit code 0 when the run ended; 1 when the start-up checks failed; 2 when there is no
// installation to remove or the arguments are wrong.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "base/Module.h"
#include "base/Owners.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "config/RunConfig.h"
#include "engine/HookHost.h"
#include "engine/UninstallTask.h"
#include "report/net/NetLibrary.h"

namespace {

class PrintingCallback : public IUninstallCallback {
public:
    void OnUninstallStart() override { Print("start"); }
    void OnProgress(int percent) override {
        char line[32];
        snprintf(line, sizeof(line), "progress %d", percent);
        Print(line);
    }
    void OnUninstallEnd() override { Print("end"); }
    void OnRealInstallEnd() override {
        Print("real-end");
        ::SetEvent(done.Get());
    }
    base::UniqueHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

private:
    static void Print(const char* line) {
        printf("%s\n", line);
        fflush(stdout);
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The hook calls of the run come back here as children (engine/HookHost.h).
    std::wstring prefix = std::wstring(kHookCallSwitch) + L"=";
    if (argc >= 2 && _wcsnicmp(argv[1], prefix.c_str(), prefix.size()) == 0) {
        base::RestrictLibrarySearchToSystem32();
        SetUpLogFile();
        return RunHookHost(argv[1] + prefix.size(), argc > 2);
    }
    bool removeUserData = false;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--remove-user-data") == 0) {
            removeUserData = true;
        } else {
            fprintf(stderr, "usage: engine-run.exe [--remove-user-data]\n");
            return 2;
        }
    }
    base::RestrictLibrarySearchToSystem32();
    _wsetlocale(LC_ALL, L"chs");
    SetUpLogFile();
    base::ScopedCoInitialize com;
    // The network library beside the program, as the uninstaller's working copy loads it: the
    // channel report at the end of the run goes through it.
    LoadNetLibrary();

    std::wstring installDir;
    if (!ReadInstallDir(installDir)) {
        fprintf(stderr,
                "engine-run: no installation to remove (the App Paths entry of vuzezira.exe is missing "
                "or names no existing folder)\n");
        return 2;
    }
    IUninstallTask* task = UninstallTask();
    int check = task->PreInitCheck();
    if (check != 0) {
        WriteLog(L"pre init check failed, ret = %d", check);
        fprintf(stderr, "engine-run: start-up check failed with %d (%s)\n", check,
                check == 2 ? "this program is not signed" : "7z.dll beside it does not load");
        return 1;
    }
    if (!task->InitConfig(::GetModuleHandleW(nullptr), 209, L"SETUPCONFIG", kSetupProjectFile)) {
        WriteLog(L"init config failed, exit");
        fprintf(stderr, "engine-run: the embedded setup configuration could not be read\n");
        return 1;
    }
    task->SetInstallDir(installDir.c_str());
    task->SetRemoveUserData(removeUserData ? 1 : 0);

    PrintingCallback callback;
    task->StartUninstall(&callback);
    // Reports arrive through this thread's UI-call window: pump until the last one.
    for (;;) {
        HANDLE done = callback.done.Get();
        DWORD which = ::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
        if (which == WAIT_OBJECT_0) break;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    task->DetachCallback();
    return 0;
}
