#pragma once
// What every program of the uninstaller does first, and where it runs from.
#include <string>

// Nothing the program loads by name may come from its own (temporary) folder or the current
// directory; libraries of our own are loaded by full path.
void RestrictLibrarySearchToSystem32();
// The log file: "ziver_uninst.log" in the user's temporary directory.
void SetUpLogFile();
// The running executable's full path, and its folder without a trailing backslash.
std::wstring ModulePath();
std::wstring ModuleDirectory();
