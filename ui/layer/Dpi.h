#pragma once
// Screens of any pixel density. The control tree lives in logical units of a 96-DPI screen; each
// window converts at its edges (its size and region, the surface it paints, the mouse, what it tells
// screen readers) by the DPI of the monitor it is on.
#include <windows.h>

// Windows 10 1703 asks a per-monitor window for its size at a new DPI before the change; the
// headers define it for that version only.
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace layer {

constexpr int kLogicalDpi = 96;

// A logical coordinate or length in device pixels at dpi (rounded to the nearest pixel).
int ToDevice(int logical, int dpi);
// Each edge on its own, so that rectangles that touch still touch once scaled.
RECT ToDevice(const RECT& logical, int dpi);
SIZE ToDevice(SIZE logical, int dpi);
// The logical coordinate of a device pixel: the last logical one that ToDevice puts at or before it.
int ToLogical(int device, int dpi);
POINT ToLogical(POINT device, int dpi);
// A client rectangle (origin 0, 0) of device pixels in logical units.
RECT LogicalClient(const RECT& client, int dpi);
// The device pixels a redraw of the logical area must cover: what scaled drawing (smooth resampling,
// antialiased edges) may touch, one pixel more on each side when the scale is not 1.
RECT DeviceCover(const RECT& logical, int dpi);
inline double DpiScale(int dpi) { return static_cast<double>(dpi) / kLogicalDpi; }

// The DPI to draw at: the window's own (GetDpiForWindow; 0 where the system lacks it), else the
// screen's (LOGPIXELSX), else 96.
int ChooseDpi(UINT windowDpi, int screenDpi);
// That choice for hwnd.
int WindowDpi(HWND hwnd);
// A monitor's DPI (GetDpiForMonitor, Windows 8.1 on), else the screen's.
int MonitorDpi(HMONITOR monitor);

}  // namespace layer
