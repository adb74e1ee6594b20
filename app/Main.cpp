// Entry point: prepares the process, guards against a second instance and runs one stage. Every
// path answers 0.
#include <windows.h>
#include <commctrl.h>

#include <clocale>
#include <string>

#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "app/KeepMode.h"
#include "base/ProductConstants.h"
#include "base/Module.h"
#include "base/Owners.h"
#include "base/SmartLogger.h"
#include "engine/HookHost.h"
#include "ui/windows/MessageBox.h"

namespace {

constexpr wchar_t kAnotherInstanceText[] = L"安装或卸载程序已经在运行,点击“确定”退出";

// The uninstaller in the installation directory: relaunches itself as a temporary copy. The
// relocation lands here with the self-relocation code; until then stage 1 only ends.
void RunStage1() {}

// The temporary copy: runs the uninstall from outside the installation directory.
void RunStage2() {
    if (CCommandParser::Instance()->HasSwitch(L"/K")) {
        RunKeepModeStage();
        return;
    }
    std::wstring directory = base::ModuleDirectory();
    if (!directory.empty()) ::SetCurrentDirectoryW((directory + L"\\").c_str());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
    base::RestrictLibrarySearchToSystem32();

    base::ScopedCoInitialize com;
    ::DefWindowProcW(nullptr, 0, 0, 0);  // on purpose: the first user32 call makes this a GUI thread
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    _wsetlocale(LC_ALL, L"chs");  // the log is written in code page 936
    SetUpLogFile();

    CCommandParser* parser = CCommandParser::Instance();
    parser->Parse(commandLine);
    std::wstring hookCall;
    if (parser->GetValue(kHookCallSwitch, hookCall)) {  // an internal child: one hook call and nothing else
        int code = RunHookHost(hookCall, parser->Switches().size() > 1);
        com.Uninitialize();
        return code;
    }
    SetMessageBoxSuppressed(parser->IsSilent());

    if (!InstanceMutex().CheckSingleInstance()) {
        WriteLog(L"CheckSingleInstance failed, exit");
        ShowMessageBox(kAnotherInstanceText, MB_OK);
    } else if (!parser->HasSwitch(L"/READYUNINSTALL")) {
        RunStage1();
    } else {
        RunStage2();
    }

    InstanceMutex().ReleaseAll();
    com.Uninitialize();
    return 0;
}
