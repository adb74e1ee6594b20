#pragma once
// Handing the desktop back to the user's static wallpaper once the product's animated one is gone.
#include <windows.h>

#include <string>

struct IActiveDesktop;

// Creates the Active Desktop object the lookup and the restore work on: the system's one
// (CoCreateInstance) in the program. Replaceable by tests, which record the restore's calls on an
// object of their own.
using ActiveDesktopFactory = HRESULT (*)(IActiveDesktop** desktop);
extern ActiveDesktopFactory gCreateActiveDesktop;

// The current static wallpaper file, or empty: the system's setting, the registry value, the
// Active Desktop's last applied wallpaper, then the first file of the theme cache (Windows 10 on).
// The caller has initialised COM.
std::wstring GetCurrentWallpaperPath();

// Sets the current wallpaper again with its options and applies it; initialises COM itself.
void RestoreDesktopWallpaper();

// The same two over an Active Desktop object the caller holds (GetCurrentWallpaperPath and
// RestoreDesktopWallpaper create one each through gCreateActiveDesktop); a null object skips what
// needs it.
std::wstring FindWallpaperPath(IActiveDesktop* desktop);
void RestoreWallpaperOn(IActiveDesktop* desktop);

// The Active Desktop apply flags for a Windows major version: forced from Windows 6.0 (Vista) on.
DWORD WallpaperApplyFlags(DWORD ntMajorVersion);
