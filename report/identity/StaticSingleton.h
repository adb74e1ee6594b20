#pragma once
// A process-wide object made by its first caller and never destroyed: the first caller moves the
// state from 0 to 1, builds the object and publishes 2; concurrent callers wait for the 2.
#include <windows.h>

template <typename T>
class static_singleton_base {
public:
    static T* Instance() {
        if (::InterlockedCompareExchange(&state_, 1, 0) == 0) {
            instance_ = new T;
            ::InterlockedExchange(&state_, 2);
        } else {
            while (::InterlockedCompareExchange(&state_, 2, 2) != 2) ::Sleep(1);
        }
        return instance_;
    }

protected:
    static_singleton_base() = default;
    ~static_singleton_base() = default;

private:
    static inline volatile LONG state_ = 0;
    static inline T* instance_ = nullptr;
};
