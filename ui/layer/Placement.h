#pragma once
// Where a top-level window opens: centred on the monitor the user works on, inside its work area.
#include <windows.h>

namespace layer {

// The top-left corner of a window of this size centred over `over` and kept inside `inside`. The far
// edges are clamped first, so a window larger than `inside` keeps its top-left corner visible.
POINT CentredPosition(SIZE size, const RECT& over, const RECT& inside);

// The monitor the user works on: the one holding the foreground window, else the one under the
// cursor, else the primary one.
HMONITOR UserMonitor();

}  // namespace layer
