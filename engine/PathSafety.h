#pragma once
// Guards that keep removal inside what belongs to the product.
#include <windows.h>

#include <string>

// Whether a folder is one whose files an uninstaller must never remove wholesale: not an absolute
// path, a drive or share root, the Windows directory or below, a Program Files root, a user
// profile or the profiles folder. reason receives a short text for the log.
bool IsDangerousInstallDir(const wchar_t* directory, std::wstring* reason = nullptr);

// Joins a name read from the product's registry lists to the installation directory. False (and
// nothing to remove) when the name is empty, absolute, names a drive or stream, climbs with "..",
// or the joined path does not lie below the directory.
bool ResolveBelow(const std::wstring& directory, const std::wstring& name, std::wstring& path);

// A directory entry that is a junction or symbolic link: removal takes the link, never its target.
bool IsReparsePoint(DWORD attributes);

// Full, long, case-preserving form of a path without trailing separators (a root keeps its own).
std::wstring NormalizePath(const std::wstring& path);
