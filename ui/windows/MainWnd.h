#pragma once
// The working copy's user interface: the main window with its three pages, run on the calling (UI)
// thread until the window closes. In a silent run the window stays hidden and starts the uninstall
// by itself.
#include <windows.h>

// Registers a message loop for this thread, creates the main window, runs the loop until WM_QUIT,
// then removes the loop and destroys the window.
void RunMainWindow(HINSTANCE instance);
