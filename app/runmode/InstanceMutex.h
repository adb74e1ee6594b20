#pragma once
// Only one uninstaller or installer of the product runs at a time.
#include <windows.h>

#include <vector>

#include "base/Locker.h"
#include "base/Owners.h"

class CInstanceMutex {
public:
    CInstanceMutex() = default;
    virtual ~CInstanceMutex() = default;  // closes every handle still held
    CInstanceMutex(const CInstanceMutex&) = delete;
    CInstanceMutex& operator=(const CInstanceMutex&) = delete;

    // Nonzero when this process may run. A refused process has posted the bring-to-front message to
    // the running instance's main window, when it has one.
    BOOL CheckSingleInstance();
    // For the relocated copy whose stage 1 still holds the mutex: opens it as this process's own,
    // existing or not, so it never lapses between the two. Answers 1 when a handle is held.
    BOOL TakeOverFromParent();
    // Closes every held handle; always answers 1.
    BOOL ReleaseAll();

private:
    std::vector<base::UniqueHandle> held_;
    _BaseModule::CCriticalSection lock_;
};

// The process's one guard.
CInstanceMutex& InstanceMutex();
