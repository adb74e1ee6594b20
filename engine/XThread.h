#pragma once
// The uninstall worker: one thread that runs a callback each time it is triggered, so the UI
// thread stays free to paint while the uninstall runs.
#include <windows.h>

#include "engine/ThreadCallback.h"

class CXThread {
public:
    static constexpr DWORD kShutdownWaitMs = 10000;

    explicit CXThread(DWORD shutdownWaitMs = kShutdownWaitMs) : shutdownWaitMs_(shutdownWaitMs) {}
    // Asks the thread to end and waits for it at most the shut-down wait. A run still going on
    // then keeps running (with what it uses kept alive) until the process ends.
    virtual ~CXThread();
    CXThread(const CXThread&) = delete;
    CXThread& operator=(const CXThread&) = delete;

    // The shut-down of the destructor, for owners whose members the run uses: call it before
    // they go. Answers whether the thread has ended; later calls answer the same.
    bool Shutdown();

    // Schedules one run of callback->Run(parameter) on the worker. Answers 0 while a run is in
    // progress (nothing is queued) or when the thread cannot be started. The callback is taken on
    // the first call only.
    BOOL Trigger(LONG parameter, IThreadCallback* callback);

private:
    struct Core;  // shared with the worker thread

    DWORD shutdownWaitMs_;
    volatile LONG started_ = 0;
    Core* core_ = nullptr;
    bool shutDown_ = false;
    bool ended_ = true;
};
