#pragma once
// The product's desktop and Start-menu shortcuts: removed on uninstall, rebuilt by the keep mode.
#include <windows.h>

#include <string>

void RemoveDesktopShortcuts();
void RemoveStartMenuShortcuts();
// Replaces old and current shortcuts with fresh ones; the installed-programs entry is written only
// when every shortcut was saved. True when it was.
bool RepairShortcuts(const std::wstring& installDir);
// The keep mode: repairs the shortcuts, the installed-programs entry and the autorun of the product in
// installDir. Nothing is done for an empty directory or one the run's verdict refuses: a shortcut or
// a Run value would point a user at "\vuzezira.exe" or into a folder that is not the product's. 1
// when the shortcuts and the autorun were both set, else 0; the log says what was done.
int KeepInstallation(const std::wstring& installDir);
// True when all three shortcuts were saved.
bool CreateShortcuts(const std::wstring& installDir);
// A shell link; iconIndex < 0 sets no icon. True when the link was saved.
bool CreateShortcut(const wchar_t* target, const wchar_t* arguments, const wchar_t* linkPath, const wchar_t* iconPath,
                    int iconIndex, bool notify);
