// Entry point: prepares the process, lets the launch check refuse illegal callers, guards against a
// second instance and runs one stage. Every path answers 0.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <clocale>
#include <string>

#include "app/runmode/CommandParser.h"
#include "app/runmode/InstanceMutex.h"
#include "app/KeepMode.h"
#include "app/Relocation.h"
#include "app/TempCopyFolder.h"
#include "base/GdiplusSession.h"
#include "base/LastResort.h"
#include "base/Module.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "config/RunConfig.h"
#include "engine/HookHost.h"
#include "engine/PathSafety.h"
#include "engine/UninstallTask.h"
#include "report/net/FeedbackConfig.h"
#include "report/net/NetLibrary.h"
#include "report/net/Statistic.h"
#include "ui/layer/ResourceCache.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/MessageBox.h"

namespace {

constexpr wchar_t kAnotherInstanceText[] = L"安装或卸载程序已经在运行,点击“确定”退出";
constexpr wchar_t kDamagedText[] = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
constexpr wchar_t kArchiveEngineDamagedText[] = L"7z.dll文件破坏，请重新下载安装后进行卸载";
constexpr wchar_t kInitFailGuid[] = L"{720260B5-154E-483f-A485-0B46C3D6C50D}";
constexpr int kSetupConfigId = 209;
constexpr wchar_t kSetupConfigType[] = L"SETUPCONFIG";
// Long enough for "unist_init_fail" to leave before the process ends.
constexpr DWORD kInitFailPauseMs = 3000;
// How long the copy's tear-down lets events still being sent finish ("uninstall_2" leaves just
// before the window closes); a server that does not answer must not hold the exit for longer.
// Stage 1 has waited for its one event within its own bound already.
constexpr DWORD kPendingEventsWaitMs = 3000;

void OfferReinstall() {
    if (ShowMessageBox(kDamagedText, MB_YESNO) == IDYES)
        ::ShellExecuteW(nullptr, L"open", kProductWebSite, nullptr, nullptr, SW_SHOWNORMAL);
}

void ReportInitFailure(const std::wstring& what) {
    std::wstring extra = std::wstring(L"&") + kInitFailGuid + L"=" + what;
    CStatistic::Instance()->SendEvent(L"unist_init_fail", extra.c_str(), FALSE, StatisticCallback());
    ::Sleep(kInitFailPauseMs);
}

// The uninstaller in the installation directory: relaunches itself as a temporary copy.
void RunStage1(const wchar_t* commandLine) {
    InitStatistic();
    if (!PrepareTempCopy(commandLine)) OfferReinstall();
}

// The temporary copy: runs the uninstall from outside the installation directory. Every failure
// goes straight to the tear-down.
void RunCopy(HINSTANCE instance) {
    std::wstring installDir;
    if (!ReadInstallDir(installDir)) {
        ShowMessageBox(kDamagedText, MB_OK);
        return;
    }
    // Judged and held from here on: while the start page waits, nobody can put another folder in
    // its place.
    HoldInstallDir(installDir);
    IUninstallTask* task = UninstallTask();
    task->SetInstallDir(installDir.c_str());
    SetUninstallPredecessor(TakeHandedOverParent());
    CStatistic::Instance()->SetVersionFromFile(base::JoinPath(installDir, kMainProgramFile).c_str());
    std::wstring here = base::ModuleDirectory();
    if (!here.empty()) ::SetCurrentDirectoryW(base::JoinPath(here, L"").c_str());

    if (CCommandParser::Instance()->HasSwitch(L"/K")) {
        RunKeepMode();
    } else {
        LoadNetLibrary();  // a missing or unsigned library only means no network
        UninstallFeedbackConfig::Instance()->Init();
        InitStatistic();
        CStatistic::Instance()->SendEvent(L"uninstall_1", nullptr, FALSE, StatisticCallback());

        int check = task->PreInitCheck();
        if (check != 0) {
            WriteLog(L"pre init check failed, ret = %d", check);
            ShowMessageBox(check == 3 ? kArchiveEngineDamagedText : kDamagedText, MB_OK);
            ReportInitFailure(L"PreInitCheck:" + std::to_wstring(check));
            return;
        }
        if (!task->InitConfig(instance, kSetupConfigId, kSetupConfigType, kSetupProjectFile)) {
            WriteLog(L"init config failed, exit");
            OfferReinstall();
            ReportInitFailure(L"InitConfigFaile");
            return;
        }
        RunMainWindow(instance);
    }
    UninstallFeedbackConfig::Instance()->Close();
}

// However the copy's run ends, its folder is cleared.
void RunStage2(HINSTANCE instance) {
    RunCopy(instance);
    RemoveOwnTempCopyFolder();
    if (!CStatistic::Instance()->WaitForPendingSends(kPendingEventsWaitMs))
        WriteLog(L"statistics events still sending after %lu ms, exit", kPendingEventsWaitMs);
}

// The single-instance guard; a copy that its stage 1 hands over to takes stage 1's mutex over.
BOOL TakeSingleInstance() {
    BOOL single =
        IsHandedOverCopy() ? (InstanceMutex().TakeOverFromParent(), TRUE) : InstanceMutex().CheckSingleInstance();
    CompleteHandOver();  // stage 1 may end now
    return single;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    InstallLastResortHandler(FaultExit::kNormal);
    base::RestrictLibrarySearchToSystem32();

    base::ScopedCoInitialize com;
    ::DefWindowProcW(nullptr, 0, 0, 0);  // on purpose: the first user32 call makes this a GUI thread
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    _wsetlocale(LC_ALL, L"chs");  // the log is written in code page 936
    SetUpLogFile();

    CCommandParser* parser = CCommandParser::Instance();
    parser->Parse(commandLine);
    if (!VerifyRelaunchCaller()) {
        WriteLog(L"illegal call");
        return 0;
    }
    std::wstring hookCall;
    if (parser->GetValue(kHookCallSwitch, hookCall)) {  // an internal child: one hook call and nothing else
        int code = RunHookHost(hookCall, parser->Switches().size() > 1);
        com.Uninitialize();
        return code;
    }

    base::ScopedGdiplus gdiplus;
    layer::ResInitializer::Initialize();
    SetMessageBoxSuppressed(parser->IsSilent());

    if (!TakeSingleInstance()) {
        WriteLog(L"CheckSingleInstance failed, exit");
        ShowMessageBox(kAnotherInstanceText, MB_OK);
    } else if (!parser->HasSwitch(L"/READYUNINSTALL")) {
        RunStage1(commandLine);
    } else {
        RunStage2(instance);
    }

    InstanceMutex().ReleaseAll();
    layer::ResInitializer::Uninitialize();
    com.Uninitialize();
    gdiplus.Shutdown();
    return 0;
}
