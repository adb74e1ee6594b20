#pragma once
// Guards that keep removal inside what belongs to the product. Paths are judged on the file system
// (the final path of an opened object), not on their text.
#include <windows.h>

#include <string>

#include "base/Owners.h"

// Whether a folder is one whose files an uninstaller must never remove wholesale: not an absolute
// path, a drive or share root, the Windows directory or below, a Program Files root, the profiles
// folder, any profile (the Public one included) or anything directly in one, ProgramData, or one of
// the system's known folders. Decided on the folder's final path when it exists (links and device
// prefixes resolved). reason receives a short text for the log.
bool IsDangerousInstallDir(const wchar_t* directory, std::wstring* reason = nullptr);

// Joins a name read from the product's registry lists to the installation directory. False (and
// nothing to remove) when the name is empty, absolute, names a drive or stream, has a component
// made only of dots and spaces (".." climbs, and Wine reads "..." as ".."), or the joined path does
// not lie below the directory. The final-path check at removal time decides the rest.
bool ResolveBelow(const std::wstring& directory, const std::wstring& name, std::wstring& path);

// A directory entry that is a junction or symbolic link: removal takes the link, never its target.
bool IsReparsePoint(DWORD attributes);

// A path component made only of dots and spaces: Windows trims or climbs on it, so it never names
// the entry its text suggests.
bool IsDotsAndSpaces(const std::wstring& component);

// Full, long, case-preserving form of a path without trailing separators (a root keeps its own).
// Any length.
std::wstring NormalizePath(const std::wstring& path);

// Extended-length ("\\?\") form of a path for the system calls, so that neither length nor depth
// stops them. An absolute path made of plain components is prefixed as it is (an entry whose name
// ends in a blank keeps it); anything else is made full first.
std::wstring ExtendedPath(const std::wstring& path);

// The path an open handle really names, in drive-letter or "\\server\share" form; empty when the
// system cannot tell.
std::wstring FinalPathOf(HANDLE handle);

// The final path of an existing directory, links on the way and at its end followed; empty when it
// cannot be opened.
std::wstring FinalDirectoryPath(const std::wstring& directory);

// Whether path lies strictly below directory, compared without regard to case.
bool IsStrictlyBelow(const std::wstring& path, const std::wstring& directory);

// Opens a file that is about to be run or loaded so that, while the handle is held, nobody can
// change, replace or delete it (others may only read it). Invalid when the path does not reach the
// file itself: a link on the way or at its end, or no such file.
base::UniqueFile HoldWithoutLinks(const std::wstring& path);
