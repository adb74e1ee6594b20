// Cross-process behaviour of the single-instance guard and of Uninstall.exe itself. These tests use
// the machine-wide mutex name, so CTest runs them one at a time.
#include <gtest/gtest.h>

#include <cwchar>
#include <regex>
#include <vector>

#include "app/runmode/InstanceMutex.h"
#include "base/Owners.h"
#include "base/SmartLogger.h"
#include "base/testsupport/TestSupport.h"
#include "ui/windows/MessageBox.h"

using namespace testing_support;

namespace {

const std::wstring kUninstallExe = UNINST_EXE_PATH;

// A running "first instance" in its own process.
class FirstInstance {
public:
    explicit FirstInstance(bool withWindow) {
        wchar_t name[64];
        _snwprintf(name, 63, L"uninst-holder-%lu-%lu", ::GetCurrentProcessId(), ::GetTickCount());
        name[63] = L'\0';
        name_ = name;
        ready_ = Event(L"-ready");
        released_ = Event(L"-released");
        process_ =
            StartProcess(ExecutableDirectory() + L"instance-holder.exe", name_ + (withWindow ? L" --window" : L""));
    }
    ~FirstInstance() {
        if (process_) Exit();
    }
    bool WaitReady() { return process_ && ::WaitForSingleObject(ready_.Get(), 20000) == WAIT_OBJECT_0; }
    DWORD ProcessId() const { return ::GetProcessId(process_.Get()); }
    bool ReleaseGuard() {
        Signal(L"-release");
        return ::WaitForSingleObject(released_.Get(), 20000) == WAIT_OBJECT_0;
    }
    // Ends the holder; answers how many bring-to-front messages its window received.
    int Exit() {
        Signal(L"-exit");
        int code = WaitForExitCode(process_.Get(), 20000);
        process_.Reset();
        return code;
    }

private:
    base::UniqueHandle Event(const wchar_t* suffix) {
        return base::UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, (name_ + suffix).c_str()));
    }
    void Signal(const wchar_t* suffix) {
        base::UniqueHandle event = Event(suffix);
        ::SetEvent(event.Get());
    }
    std::wstring name_;
    base::UniqueHandle ready_, released_, process_;
};

TEST(SingleInstance, SecondInstanceIsRefusedAndBringsTheFirstWindowForward) {
    FirstInstance first(/*withWindow=*/true);
    ASSERT_TRUE(first.WaitReady());
    CInstanceMutex second;
    EXPECT_FALSE(second.CheckSingleInstance());
    EXPECT_EQ(first.Exit(), 1);
}

// The guard's code is linked into this test, so its calls to AllowSetForegroundWindow go through
// this program's import slot: while a recorder lives, the slot points at it and it notes the
// process ids asked for (user32's own answer is not observable: Wine accepts every call).
extern "C" BOOL(WINAPI* __imp_AllowSetForegroundWindow)(DWORD);

class AllowForegroundRecorder {
public:
    AllowForegroundRecorder() {
        gAllowed = &allowed_;
        original_ = Patch(&Record);
    }
    ~AllowForegroundRecorder() {
        Patch(original_);
        gAllowed = nullptr;
    }
    AllowForegroundRecorder(const AllowForegroundRecorder&) = delete;
    AllowForegroundRecorder& operator=(const AllowForegroundRecorder&) = delete;
    const std::vector<DWORD>& Allowed() const { return allowed_; }

private:
    using Function = BOOL(WINAPI*)(DWORD);
    static BOOL WINAPI Record(DWORD processId) {
        if (gAllowed) gAllowed->push_back(processId);
        return TRUE;
    }
    static Function Patch(Function replacement) {
        DWORD protection = 0;
        ::VirtualProtect(&__imp_AllowSetForegroundWindow, sizeof(Function), PAGE_READWRITE, &protection);
        Function previous = __imp_AllowSetForegroundWindow;
        __imp_AllowSetForegroundWindow = replacement;
        ::VirtualProtect(&__imp_AllowSetForegroundWindow, sizeof(Function), protection, &protection);
        return previous;
    }
    static inline std::vector<DWORD>* gAllowed = nullptr;
    std::vector<DWORD> allowed_;
    Function original_ = nullptr;
};

// Windows gives the foreground only with the foreground process's leave: the refused instance (the
// one the user just started) hands it to the first instance's process before asking it forward.
TEST(SingleInstance, SecondInstanceAllowsTheFirstToTakeTheForeground) {
    FirstInstance first(/*withWindow=*/true);
    ASSERT_TRUE(first.WaitReady());
    std::vector<DWORD> allowed;
    {
        AllowForegroundRecorder recorder;
        CInstanceMutex second;
        EXPECT_FALSE(second.CheckSingleInstance());
        allowed = recorder.Allowed();
    }
    EXPECT_EQ(std::vector<DWORD>{first.ProcessId()}, allowed);
    EXPECT_EQ(first.Exit(), 1);
}

TEST(SingleInstance, SecondInstanceIsRefusedQuietlyBeforeTheFirstHasAWindow) {
    FirstInstance first(/*withWindow=*/false);
    ASSERT_TRUE(first.WaitReady());
    CInstanceMutex second;
    EXPECT_FALSE(second.CheckSingleInstance());
    EXPECT_EQ(first.Exit(), 0);
}

TEST(SingleInstance, NewInstanceRunsOnceTheFirstHasReleasedWhileItStillRuns) {
    FirstInstance first(/*withWindow=*/true);
    ASSERT_TRUE(first.WaitReady());
    ASSERT_TRUE(first.ReleaseGuard());
    CInstanceMutex next;
    EXPECT_TRUE(next.CheckSingleInstance());
    EXPECT_TRUE(next.ReleaseAll());
    EXPECT_EQ(first.Exit(), 0);
}

TEST(SingleInstance, ReleaseAllLetsTheSameProcessTakeTheGuardAgain) {
    CInstanceMutex guard;
    ASSERT_TRUE(guard.CheckSingleInstance());
    EXPECT_FALSE(CInstanceMutex().CheckSingleInstance());  // held, even within one process
    EXPECT_TRUE(guard.ReleaseAll());
    EXPECT_TRUE(guard.ReleaseAll());  // nothing left to release: still 1
    EXPECT_TRUE(guard.CheckSingleInstance());
}

// Uninstall.exe itself, with a private temporary directory so its log is ours to read.
class UninstallExe : public ::testing::Test {
protected:
    TempFolder folder{L"exe"};
    std::wstring temp = folder.Path() + L"missing\\temp\\";  // created by the first log write
    std::wstring log = temp + kLogFileName;
};

TEST_F(UninstallExe, SilentRunExitsZeroAndReleasesTheGuard) {
    for (const wchar_t* arguments : {L"/S", L"/s /READYUNINSTALL", L"/Z"}) {
        EXPECT_EQ(WaitForExitCode(StartProcess(kUninstallExe, arguments, temp).Get(), 60000), 0);
        CInstanceMutex after;  // the run has released the mutex
        EXPECT_TRUE(after.CheckSingleInstance());
    }
    EXPECT_EQ(ReadFileBytes(log).find("CheckSingleInstance"), std::string::npos);
}

TEST_F(UninstallExe, SilentSecondInstanceLogsTheRefusalAndExitsZero) {
    FirstInstance first(/*withWindow=*/true);
    ASSERT_TRUE(first.WaitReady());
    // A box would block this run; in silent mode none is shown.
    EXPECT_EQ(WaitForExitCode(StartProcess(kUninstallExe, L"/S", temp).Get(), 60000), 0);
    EXPECT_EQ(first.Exit(), 1);
    std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
    std::regex expected("\r\r\n================== Start Log:" + stamp + " ==================\r\n" + stamp +
                        "CheckSingleInstance failed, exit\r\n");
    std::string bytes = ReadFileBytes(log);
    EXPECT_TRUE(std::regex_match(bytes, expected)) << bytes;
}

TEST_F(UninstallExe, InteractiveSecondInstanceShowsTheAlreadyRunningBox) {
    FirstInstance first(/*withWindow=*/false);
    ASSERT_TRUE(first.WaitReady());
    base::UniqueHandle run = StartProcess(kUninstallExe, L"", temp);
    ASSERT_TRUE(run);
    // The program's own box: a dialog of the run's process that draws its text itself and carries
    // it as its window text.
    HWND box = WaitForProcessDialog(::GetProcessId(run.Get()), 20000);
    ASSERT_NE(box, nullptr) << "no message box appeared";
    wchar_t text[256] = {};
    ::GetWindowTextW(box, text, 255);
    EXPECT_STREQ(text, L"安装或卸载程序已经在运行,点击“确定”退出");
    RECT window = {};
    ::GetWindowRect(box, &window);
    EXPECT_EQ(window.right - window.left, kMessageBoxWidth);
    EXPECT_EQ(window.bottom - window.top, kMessageBoxHeight);
    EXPECT_NE(::GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForExitCode(run.Get(), 30000), 0);
    EXPECT_NE(ReadFileBytes(log).find("CheckSingleInstance failed, exit\r\n"), std::string::npos);
}

}  // namespace
