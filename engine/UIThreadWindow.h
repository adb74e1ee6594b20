#pragma once
// The hidden window on the UI thread through which the worker makes synchronous calls.
#include <windows.h>

#include "base/WindowMessages.h"  // WM_CALL_BIND
#include "engine/SimpleBind.h"

// Creates the window on the calling thread unless it exists; answers whether it exists now (a
// failed creation stays a failure and is tried again by the next call).
BOOL CreateUIThreadWindow();
// Runs bind->Invoke() on the UI thread and returns when it has run; drops the call when the
// window does not exist, logging the first call dropped since the window last existed.
void CallOnUIThread(ISimpleBind* bind);
