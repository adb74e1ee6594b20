#pragma once
// Process-wide objects created on first use, once even under concurrent first calls, and never
// destroyed (so they stay usable from other objects' destructors at process exit).
#include <windows.h>

template <typename T>
class CSingletonT {
public:
    static T* Instance() {
        ::InitOnceExecuteOnce(&once_, &Create, nullptr, nullptr);
        return instance_;
    }

protected:
    CSingletonT() = default;
    ~CSingletonT() = default;

private:
    static BOOL CALLBACK Create(PINIT_ONCE, PVOID, PVOID*) {
        instance_ = new T;
        return TRUE;
    }
    static inline INIT_ONCE once_ = INIT_ONCE_STATIC_INIT;
    static inline T* instance_ = nullptr;
};
