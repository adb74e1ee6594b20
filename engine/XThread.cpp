#include "engine/XThread.h"

#include <objbase.h>

#include "base/Owners.h"

struct CXThread::Core {
    volatile LONG running = 0;
    volatile LONG parameter = 0;
    IThreadCallback* callback = nullptr;
    base::UniqueHandle trigger{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    base::UniqueHandle shutdown{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    base::UniqueHandle thread;

    // The running flag was claimed by Trigger; the run gives it back when it ends.
    void Execute() {
        HRESULT com = ::CoInitialize(nullptr);
        if (callback) callback->Run(::InterlockedCompareExchange(&parameter, 0, 0));
        ::InterlockedExchange(&running, 0);
        if (SUCCEEDED(com)) ::CoUninitialize();
    }

    static DWORD WINAPI ThreadMain(void* context) {
        Core* core = static_cast<Core*>(context);
        HANDLE waits[] = {core->shutdown.Get(), core->trigger.Get()};
        for (;;) {
            DWORD which = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0 + 1) return 0;  // shutdown, or a wait that failed
            core->Execute();
        }
    }
};

CXThread::~CXThread() { Shutdown(); }

bool CXThread::Shutdown() {
    if (shutDown_ || !core_) return ended_;
    shutDown_ = true;
    ::SetEvent(core_->shutdown.Get());
    ended_ = ::WaitForSingleObject(core_->thread.Get(), shutdownWaitMs_) == WAIT_OBJECT_0;
    if (ended_) delete core_;
    // Otherwise the run in progress still uses the core: it is left to the end of the process.
    core_ = nullptr;
    return ended_;
}

BOOL CXThread::Trigger(LONG parameter, IThreadCallback* callback) {
    if (shutDown_) return FALSE;
    if (::InterlockedCompareExchange(&started_, 0, 0) == 0) {
        Core* core = new Core;
        if (!core->trigger || !core->shutdown) {
            delete core;
            return FALSE;
        }
        core->callback = callback;
        core->thread.Reset(::CreateThread(nullptr, 0, &Core::ThreadMain, core, 0, nullptr));
        if (!core->thread) {
            delete core;
            return FALSE;
        }
        core_ = core;
        ::InterlockedExchange(&started_, 1);
    }
    // Claimed here, not on the worker: a second trigger before the worker wakes is refused too.
    if (::InterlockedCompareExchange(&core_->running, 1, 0) != 0) return FALSE;
    ::InterlockedExchange(&core_->parameter, parameter);
    ::SetEvent(core_->trigger.Get());
    return TRUE;
}
