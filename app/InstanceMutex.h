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
    // Closes every held handle; always answers 1.
    BOOL ReleaseAll();

private:
    std::vector<base::UniqueHandle> held_;
    _BaseModule::CCriticalSection lock_;
};

// The process's one guard.
CInstanceMutex& InstanceMutex();
