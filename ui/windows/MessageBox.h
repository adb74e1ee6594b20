#pragma once
// The uninstaller's message box for start-up errors and questions. Called like MessageBox (text,
// type); answers the pressed button's id, or -1 while boxes are suppressed (silent runs).
#include <windows.h>

int ShowMessageBox(const wchar_t* text, UINT type);

// One process-wide switch, set by the entry point for silent runs.
void SetMessageBoxSuppressed(bool suppressed);
bool IsMessageBoxSuppressed();
