#pragma once
// Move-only owners of GDI resources: memory DCs, GDI objects, DCs obtained with GetDC, selections
// and saved DC states. Each one undoes exactly what it did, once.
#include <windows.h>

#include <utility>

#include "base/Owners.h"

namespace base {

struct MemDcTraits {  // CreateCompatibleDC
    using Value = HDC;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::DeleteDC(v); }
};
template <typename T>
struct GdiObjectTraits {  // bitmaps, fonts, brushes, regions
    using Value = T;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::DeleteObject(v); }
};

using UniqueMemDc = UniqueResource<MemDcTraits>;
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;
using UniqueRegion = UniqueResource<GdiObjectTraits<HRGN>>;

// GetDC / ReleaseDC of one window (null: the screen).
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND hwnd) : hwnd_(hwnd), hdc_(::GetDC(hwnd)) {}
    ~ScopedGetDC() {
        if (hdc_) ::ReleaseDC(hwnd_, hdc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    HDC Get() const { return hdc_; }

private:
    HWND hwnd_;
    HDC hdc_;
};

// SelectObject for the scope; the previous object is selected back at its end.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC hdc, HGDIOBJ object) : hdc_(hdc), previous_(::SelectObject(hdc, object)) {}
    ~ScopedSelectObject() {
        if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(hdc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC hdc_;
    HGDIOBJ previous_;
};

// SaveDC / RestoreDC around code that may change a DC's state (origin, clip, selections).
class ScopedSaveDC {
public:
    explicit ScopedSaveDC(HDC hdc) : hdc_(hdc), state_(::SaveDC(hdc)) {}
    ~ScopedSaveDC() {
        if (state_) ::RestoreDC(hdc_, state_);
    }
    ScopedSaveDC(const ScopedSaveDC&) = delete;
    ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;

private:
    HDC hdc_;
    int state_;
};

}  // namespace base
