#pragma once
// The re-entrant lock shared by the log, the single-instance guard and the uninstaller's callbacks.
#include <windows.h>

namespace _BaseModule {

class ILocker {
public:
    virtual BOOL Lock() = 0;
    virtual BOOL Unlock() = 0;

protected:
    ~ILocker() = default;
};

// A Win32 critical section: the owning thread may enter it again.
class CCriticalSection : public ILocker {
public:
    CCriticalSection() { ::InitializeCriticalSection(&section_); }
    virtual ~CCriticalSection() { ::DeleteCriticalSection(&section_); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock() override {
        ::EnterCriticalSection(&section_);
        return TRUE;
    }
    BOOL Unlock() override {
        ::LeaveCriticalSection(&section_);
        return TRUE;
    }

private:
    CRITICAL_SECTION section_;
};

// Scope guard; a null locker is allowed and does nothing.
class CAutoLocker {
public:
    explicit CAutoLocker(ILocker* locker) : locker_(locker) {
        if (locker_) locker_->Lock();
    }
    virtual ~CAutoLocker() {
        if (locker_) locker_->Unlock();
        locker_ = nullptr;
    }
    CAutoLocker(const CAutoLocker&) = delete;
    CAutoLocker& operator=(const CAutoLocker&) = delete;

private:
    ILocker* locker_;
};

}  // namespace _BaseModule
