#pragma once
// The product's desktop and Start-menu shortcuts: removed on uninstall, rebuilt by the keep mode.
#include <windows.h>

#include <string>

void RemoveDesktopShortcuts();
void RemoveStartMenuShortcuts();
// Replaces old and current shortcuts with fresh ones; the installed-programs entry is written only
// when every shortcut was saved.
void RepairShortcuts(const std::wstring& installDir);
// True when all three shortcuts were saved.
bool CreateShortcuts(const std::wstring& installDir);
// A shell link; iconIndex < 0 sets no icon. True when the link was saved.
bool CreateShortcut(const wchar_t* target, const wchar_t* arguments, const wchar_t* linkPath, const wchar_t* iconPath,
                    int iconIndex, bool notify);
