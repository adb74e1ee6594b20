#pragma once
// GDI+ for the life of the owner: GdiplusStartup (input version 1, all else zero) at construction,
// GdiplusShutdown once at the end, and only when the start-up succeeded.
#include <windows.h>
#include <gdiplus.h>

namespace base {

class ScopedGdiplus {
public:
    ScopedGdiplus() {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
    }
    ~ScopedGdiplus() { Shutdown(); }
    ScopedGdiplus(const ScopedGdiplus&) = delete;
    ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;

    bool IsStarted() const { return token_ != 0; }
    void Shutdown() {
        if (token_) Gdiplus::GdiplusShutdown(token_);
        token_ = 0;
    }

private:
    ULONG_PTR token_ = 0;
};

}  // namespace base
