/*
 * Converts between the 96-DPI logical units and device pixels, and finds the DPI a window or
 * monitor is drawn at. ToDevice rounds with MulDiv and ToLogical inverts that rounding exactly.
 * The DPI lookups find newer system functions at run time and fall back through ChooseDpi to the
 * screen's DPI and then to 96.
 */
#include "ui/layer/Dpi.h"

#include "base/GdiOwners.h"
#include "base/Owners.h"

namespace layer {

// MulDiv rounds to the nearest integer instead of truncating, so 10 logical units are 15 pixels at
// 144 DPI and 20 at 192.
int ToDevice(int logical, int dpi) { return ::MulDiv(logical, dpi, kLogicalDpi); }

RECT ToDevice(const RECT& logical, int dpi) {
    return {ToDevice(logical.left, dpi), ToDevice(logical.top, dpi), ToDevice(logical.right, dpi),
            ToDevice(logical.bottom, dpi)};
}

SIZE ToDevice(SIZE logical, int dpi) { return {ToDevice(logical.cx, dpi), ToDevice(logical.cy, dpi)}; }

int ToLogical(int device, int dpi) {
    // A zero or negative dpi leaves the value as it is rather than dividing by it.
    if (dpi <= 0) return device;
    // A first guess by floor division, then the exact inverse of ToDevice's rounding.
    long long product = static_cast<long long>(device) * kLogicalDpi;
    long long guess = product / dpi;
    // The 64-bit product keeps device * 96 from overflowing. C++ division truncates toward zero,
    // so a negative quotient with a remainder is lowered by one to make it a floor.
    if (product % dpi != 0 && product < 0) --guess;
    // The two loops settle on the largest logical value whose ToDevice is at or before device: at
    // 192 DPI, device pixels 20 and 21 both give 10, since 11 maps to 22.
    int logical = static_cast<int>(guess);
    while (ToDevice(logical + 1, dpi) <= device) ++logical;
    while (ToDevice(logical, dpi) > device) --logical;
    return logical;
}

POINT ToLogical(POINT device, int dpi) { return {ToLogical(device.x, dpi), ToLogical(device.y, dpi)}; }

RECT LogicalClient(const RECT& client, int dpi) {
    // Only the width and height are converted, so the result starts at 0, 0 whatever the client
    // rectangle's origin.
    return {0, 0, ToLogical(client.right - client.left, dpi), ToLogical(client.bottom - client.top, dpi)};
}

RECT DeviceCover(const RECT& logical, int dpi) {
    RECT device = ToDevice(logical, dpi);
    // At 96 DPI the scaling is exact and needs no margin; otherwise {0, 0, 10, 10} at 144 DPI
    // becomes {0, 0, 15, 15}, then {-1, -1, 16, 16}.
    if (dpi != kLogicalDpi) ::InflateRect(&device, 1, 1);
    return device;
}

int ChooseDpi(UINT windowDpi, int screenDpi) {
    // Each source counts only when positive; 0 stands for unknown.
    if (windowDpi > 0) return static_cast<int>(windowDpi);
    if (screenDpi > 0) return screenDpi;
    return kLogicalDpi;
}

namespace {

int ScreenDpi() {
    // A DC that cannot be had gives 0, which ChooseDpi turns into 96.
    base::ScopedGetDC screen(nullptr);
    return screen.Get() ? ::GetDeviceCaps(screen.Get(), LOGPIXELSX) : 0;
}

// Windows 10 1607 on; Windows 7 and older Wine lack it.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
// shcore.dll, Windows 8.1 on: MDT_EFFECTIVE_DPI is 0.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForMonitorFn MonitorDpiFunction() {
    // Loaded once, from the system folder only, and kept for the process.
    static base::UniqueModule shcore(::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Without shcore.dll the caller gets null and falls back to the screen DPI.
    if (!shcore) return nullptr;
    return reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(::GetProcAddress(shcore.Get(), "GetDpiForMonitor")));
}

}  // namespace

int WindowDpi(HWND hwnd) {
    UINT windowDpi = 0;
    // GetDpiForWindow is looked up in user32 at run time, as older systems lack it; where it is
    // missing, or hwnd is null, windowDpi stays 0.
    if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
        auto getDpiForWindow =
            reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")));
        if (getDpiForWindow && hwnd) windowDpi = getDpiForWindow(hwnd);
    }
    // The screen DPI is fetched only when the window gave none.
    return ChooseDpi(windowDpi, windowDpi ? 0 : ScreenDpi());
}

int MonitorDpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    GetDpiForMonitorFn getDpiForMonitor = monitor ? MonitorDpiFunction() : nullptr;
    // The type argument 0 asks for the effective DPI. A failed call resets x so that the screen
    // DPI is used; y is never read.
    if (getDpiForMonitor && FAILED(getDpiForMonitor(monitor, 0, &x, &y))) x = 0;
    return ChooseDpi(x, x ? 0 : ScreenDpi());
}

}  // namespace layer
