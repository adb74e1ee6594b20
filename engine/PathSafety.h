#pragma once
// Guards that keep removal inside what belongs to the product. Paths are judged on the file system
// (the final path of an opened object), not on their text.
#include <windows.h>

#include <string>

#include "base/Owners.h"

// The run's one verdict on an installation directory, which every step acting on a path derived
// from it asks: refused when it is no folder of the product's own. Refused are spellings that are
// not plainly one absolute folder, drive and share roots, the Windows directory and everything
// below it, the Program Files roots, the profiles folder and every profile, every known folder of
// the system (the temporary folders of the user and the system included, and the same places in
// other profiles) and every folder that holds one. Decided from the folder's final path (links and
// device prefixes resolved) the first time it is asked in a run, and kept: a later question about
// a directory that leads elsewhere by then is refused. An accepted directory is trusted: what lies
// below it is judged against where it was then (MeantFinalPath). reason receives a short text for
// the log.
bool IsDangerousInstallDir(const wchar_t* directory, std::wstring* reason = nullptr);
// The gate of such a step: true, after a log line saying the step is skipped, when the verdict
// refuses the directory.
bool SkipsRefusedInstallDir(const std::wstring& directory, const wchar_t* step);

// Holds the accepted installation directory for the run: opened as itself and kept open without
// delete sharing, so that nobody can rename it (on Windows not even a folder above it) or put
// something else in its place until the run lets go. Makes the verdict when it is not made yet.
// False, with the reason, when the verdict refuses the directory or what opens is not the folder
// it judged.
bool HoldInstallDir(const std::wstring& directory, std::wstring* reason = nullptr);
// Lets go of the held installation directory.
void ReleaseInstallDir();
// Removes the installation directory itself when it is empty, through a handle of its own opened
// as itself (never a link put in its place), when it is still the folder judged. A held directory
// is let go only for that moment, and held again when it stays. True when it goes.
bool RemoveInstallDirItself(const std::wstring& directory);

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

// Records a folder this run has just made (opened as itself: a link is refused) as trusted, like an
// accepted installation directory: entries below it are judged against where it is now, however
// its own path reaches it. False when it is no plain folder.
bool TrustMadeFolder(const std::wstring& folder);

// Where an entry below no trusted folder must lie.
enum class MeantFolder {
    // Below the registered installation directory, as judged now; anywhere else nothing on the way
    // may be a link.
    kInstallation,
    // In its own folder, wherever that folder is: an alias on the way to the folder is accepted.
    kOwnFolder,
};

// The final path an existing entry must have to be the one its path means. Below a trusted folder
// (an installation directory as its verdict accepted it, a folder the run made) that folder's
// final path then, joined with the rest of the path: an alias on the way to the trusted folder is
// accepted and a link below it is not. Otherwise as fallback says.
std::wstring MeantFinalPath(const std::wstring& path, MeantFolder fallback);

// Opens a file that is about to be run or loaded so that, while the handle is held, nobody can
// change, replace or delete it (others may only read it). Invalid when the path does not reach the
// file itself: a link at its end, on the way below the trusted folder holding it (see
// MeantFinalPath, with the installation as fallback), a folder, or no such file.
base::UniqueFile HoldWithoutLinks(const std::wstring& path);
