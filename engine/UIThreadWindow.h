#pragma once
// The hidden window on the UI thread through which the worker makes synchronous calls.
#include <windows.h>

#include "engine/SimpleBind.h"

// The call-bind message: wParam is an ISimpleBind*, lParam 0.
constexpr UINT WM_CALL_BIND = 0x0BBA;

// Creates the window on the calling thread unless it exists; answers whether it exists now (a
// failed creation stays a failure and is tried again by the next call).
BOOL CreateUIThreadWindow();
// Runs bind->Invoke() on the UI thread and returns when it has run; drops the call when the
// window does not exist, logging the first call dropped since the window last existed.
void CallOnUIThread(ISimpleBind* bind);
