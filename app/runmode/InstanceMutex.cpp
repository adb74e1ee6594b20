#include "app/runmode/InstanceMutex.h"

#include "base/ProductConstants.h"
#include "base/WindowMessages.h"

namespace {
CInstanceMutex gInstanceMutex;
}

CInstanceMutex& InstanceMutex() { return gInstanceMutex; }

BOOL CInstanceMutex::CheckSingleInstance() {
    base::UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kSingleInstanceMutex));
    if (!mutex) return TRUE;  // a guard that cannot be made never blocks the run
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex.Reset();
        if (HWND running = ::FindWindowExW(nullptr, nullptr, kMainWindowClass, nullptr)) {
            // Windows lets a process take the foreground only when the foreground process allows it;
            // the user just started this one, so it hands that right to the running instance.
            DWORD runningProcess = 0;
            if (::GetWindowThreadProcessId(running, &runningProcess) && runningProcess)
                ::AllowSetForegroundWindow(runningProcess);
            ::PostMessageW(running, WM_UNINST_BRING_TO_FRONT, 0, 0);
        }
        return FALSE;
    }
    _BaseModule::CAutoLocker guard(&lock_);
    held_.push_back(std::move(mutex));
    return TRUE;
}

BOOL CInstanceMutex::TakeOverFromParent() {
    base::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, kSingleInstanceMutex));
    if (!mutex) return FALSE;
    _BaseModule::CAutoLocker guard(&lock_);
    held_.push_back(std::move(mutex));
    return TRUE;
}

BOOL CInstanceMutex::ReleaseAll() {
    std::vector<base::UniqueHandle> released;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        released.swap(held_);
    }
    released.clear();
    return TRUE;
}
