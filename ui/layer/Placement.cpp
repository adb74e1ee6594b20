/*
 * Works out where a top-level window goes: the corner that centres it over one rectangle while
 * keeping it inside another, and the monitor whose work area it is placed in.
 */
#include "ui/layer/Placement.h"

namespace layer {

POINT CentredPosition(SIZE size, const RECT& over, const RECT& inside) {
    // For a 400 x 300 window over {0, 0, 1920, 1080}: left is 960 - 200 = 760 and top is 540 - 150
    // = 390.
    LONG left = (over.left + over.right) / 2 - size.cx / 2;
    LONG top = (over.top + over.bottom) / 2 - size.cy / 2;
    if (left + size.cx > inside.right) left = inside.right - size.cx;
    if (left < inside.left) left = inside.left;
    if (top + size.cy > inside.bottom) top = inside.bottom - size.cy;
    if (top < inside.top) top = inside.top;
    return {left, top};
}

HMONITOR UserMonitor() {
    // A foreground window that lies on no monitor says nothing about where the user looks.
    if (HWND foreground = ::GetForegroundWindow()) {
        if (HMONITOR monitor = ::MonitorFromWindow(foreground, MONITOR_DEFAULTTONULL)) return monitor;
    }
    POINT cursor;
    if (::GetCursorPos(&cursor)) return ::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    // The primary monitor always has its top-left corner at the origin.
    const POINT origin = {0, 0};
    return ::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
}

}  // namespace layer
