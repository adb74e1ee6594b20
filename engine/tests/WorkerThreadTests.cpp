#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

#include "base/SmartLogger.h"
#include "base/testsupport/TestSupport.h"
#include "base/Owners.h"
#include "engine/UIThreadWindow.h"
#include "engine/XThread.h"

namespace {

// A callback that records its runs and can be held inside a run.
class RecordingCallback : public IThreadCallback {
public:
    int Run(LONG parameter) override {
        lastParameter = parameter;
        threadId = ::GetCurrentThreadId();
        // CoInitialize answers S_FALSE when the run already has COM on its thread.
        HRESULT com = ::CoInitialize(nullptr);
        comReady = com == S_FALSE;
        if (SUCCEEDED(com)) ::CoUninitialize();
        ::SetEvent(entered.Get());
        ::WaitForSingleObject(release.Get(), INFINITE);
        ++runs;
        ::SetEvent(finished.Get());
        return 0;
    }
    base::UniqueHandle entered{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    base::UniqueHandle release{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};  // open unless closed
    base::UniqueHandle finished{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<int> runs{0};
    std::atomic<LONG> lastParameter{-1};
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> comReady{false};
};

bool Wait(const base::UniqueHandle& event) { return ::WaitForSingleObject(event.Get(), 10000) == WAIT_OBJECT_0; }

TEST(XThread, RunsTheCallbackOnItsOwnThreadWithComAndTheParameter) {
    RecordingCallback callback;
    CXThread worker;
    ASSERT_TRUE(worker.Trigger(7, &callback));
    ASSERT_TRUE(Wait(callback.finished));
    EXPECT_EQ(callback.lastParameter, 7);
    EXPECT_NE(callback.threadId, ::GetCurrentThreadId());
    EXPECT_TRUE(callback.comReady);

    // Later triggers reuse the thread and the first callback.
    RecordingCallback ignored;
    DWORD firstThread = callback.threadId;
    // The worker clears its running flag just after the run returns.
    bool triggered = false;
    for (int i = 0; i < 500 && !triggered; ++i) triggered = worker.Trigger(9, &ignored) || (::Sleep(10), false);
    ASSERT_TRUE(triggered);
    ASSERT_TRUE(Wait(callback.finished));
    EXPECT_EQ(callback.lastParameter, 9);
    EXPECT_EQ(callback.threadId, firstThread);
    EXPECT_EQ(callback.runs, 2);
    EXPECT_EQ(ignored.runs, 0);
}

TEST(XThread, TriggerDuringARunIsRefusedAndLeavesTheRunAlone) {
    RecordingCallback callback;
    ::ResetEvent(callback.release.Get());
    CXThread worker;
    ASSERT_TRUE(worker.Trigger(1, &callback));
    ASSERT_TRUE(Wait(callback.entered));
    EXPECT_FALSE(worker.Trigger(2, &callback));
    ::SetEvent(callback.release.Get());
    ASSERT_TRUE(Wait(callback.finished));
    EXPECT_EQ(callback.lastParameter, 1);
    ::Sleep(200);
    EXPECT_EQ(callback.runs, 1);  // nothing was queued
}

TEST(XThread, BackToBackTriggersStartOneRun) {
    // The worker may not have woken between the two calls: the second must still be refused.
    for (int round = 0; round < 20; ++round) {
        RecordingCallback callback;
        CXThread worker;
        ASSERT_TRUE(worker.Trigger(1, &callback));
        EXPECT_FALSE(worker.Trigger(2, &callback)) << "round " << round;
        ASSERT_TRUE(Wait(callback.finished));
        ::Sleep(50);
        EXPECT_EQ(callback.runs, 1) << "round " << round;
        EXPECT_EQ(callback.lastParameter, 1);
    }
}

TEST(XThread, ShutDownWaitsForARunningCallbackOnlySoLong) {
    EXPECT_EQ(CXThread::kShutdownWaitMs, 10000u);
    RecordingCallback callback;
    ::ResetEvent(callback.release.Get());
    auto started = std::chrono::steady_clock::now();
    {
        CXThread worker(/*shutdownWaitMs=*/300);
        ASSERT_TRUE(worker.Trigger(1, &callback));
        ASSERT_TRUE(Wait(callback.entered));
        started = std::chrono::steady_clock::now();
    }
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    // The abandoned run still finishes safely.
    ::SetEvent(callback.release.Get());
    ASSERT_TRUE(Wait(callback.finished));
    EXPECT_EQ(callback.runs, 1);
}

TEST(XThread, IdleWorkerShutsDownAtOnce) {
    RecordingCallback callback;
    auto started = std::chrono::steady_clock::now();
    {
        CXThread worker;
        ASSERT_TRUE(worker.Trigger(1, &callback));
        ASSERT_TRUE(Wait(callback.finished));
        started = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
}

// A receiver whose bound calls record the thread they ran on.
struct Receiver {
    void Ping() { pingThread = ::GetCurrentThreadId(); }
    void Progress(int value) {
        progressThread = ::GetCurrentThreadId();
        progress = value;
    }
    std::atomic<DWORD> pingThread{0}, progressThread{0};
    std::atomic<int> progress{-1};
};

void PumpUntil(const std::atomic<bool>& done) {
    while (!done) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Takes the call window away for a test (it may exist from an earlier test on this thread) and
// refuses the creation of windows on this thread while it lives.
class NoCallWindow {
public:
    NoCallWindow() {
        if (HWND existing = ::FindWindowW(L"VorlixUninstallUICall", nullptr)) ::DestroyWindow(existing);
        hook_ = ::SetWindowsHookExW(WH_CBT, &Refuse, nullptr, ::GetCurrentThreadId());
    }
    ~NoCallWindow() { ::UnhookWindowsHookEx(hook_); }
    bool Ready() const { return hook_ && !::FindWindowW(L"VorlixUninstallUICall", nullptr); }

private:
    static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) return 1;
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_;
};

TEST(UIThreadWindow, CallsWithoutTheWindowAreDroppedAndTheFirstIsLogged) {
    _wsetlocale(LC_ALL, L"chs");
    testing_support::TempFolder folder{L"uicall"};
    std::wstring logPath = folder.Path() + L"ziver_uninst.log";
    Logger().SetLogFile(logPath.c_str());
    Receiver receiver;
    {
        NoCallWindow none;
        ASSERT_TRUE(none.Ready());
        // A failed creation stays a failure, the second time too.
        EXPECT_FALSE(CreateUIThreadWindow());
        EXPECT_FALSE(CreateUIThreadWindow());
        mf_bind_t<Receiver, Receiver*, void> bind(&Receiver::Ping, &receiver);
        CallOnUIThread(&bind);
        CallOnUIThread(&bind);
        EXPECT_EQ(receiver.pingThread, 0u);
    }
    std::string log = testing_support::ReadFileBytes(logPath);
    size_t first = log.find("ui call window missing: call dropped");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("ui call window missing", first + 1), std::string::npos) << "logged once: " << log;

    // Once it can be made, the window exists and calls arrive again.
    ASSERT_TRUE(CreateUIThreadWindow());
    mf_bind_t<Receiver, Receiver*, void> again(&Receiver::Ping, &receiver);
    CallOnUIThread(&again);
    EXPECT_EQ(receiver.pingThread, ::GetCurrentThreadId());
}

TEST(UIThreadWindow, CallsRunOnTheUIThreadBeforeCallOnUIThreadReturns) {
    ASSERT_TRUE(CreateUIThreadWindow());
    ASSERT_TRUE(CreateUIThreadWindow());  // once only
    Receiver receiver;

    // From the UI thread itself: at once.
    mf_bind_t_1<Receiver, Receiver*, void, int> progress(&Receiver::Progress, &receiver, 42);
    CallOnUIThread(&progress);
    EXPECT_EQ(receiver.progress, 42);
    EXPECT_EQ(receiver.progressThread, ::GetCurrentThreadId());

    // From a worker: it blocks until the UI thread has dispatched the call.
    std::atomic<bool> done{false};
    std::atomic<bool> ranBeforeReturn{false};
    std::thread worker([&] {
        mf_bind_t<Receiver, Receiver*, void> ping(&Receiver::Ping, &receiver);
        CallOnUIThread(&ping);
        ranBeforeReturn = receiver.pingThread != 0u;
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(receiver.pingThread, ::GetCurrentThreadId());
}

TEST(UIThreadWindow, NullBindIsAnsweredWithoutACall) {
    ASSERT_TRUE(CreateUIThreadWindow());
    HWND window = ::FindWindowW(L"VorlixUninstallUICall", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(::SendMessageW(window, WM_CALL_BIND, 0, 0), 1);
}

}  // namespace
