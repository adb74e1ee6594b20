#pragma once
// Folders the program makes under the user's temporary directory, which a non-elevated process
// can write to: the unpacked configuration and the temporary copy of the uninstaller.
#include <windows.h>

#include <string>

#include "base/Owners.h"

// Whether the process runs with an elevated (administrator) token.
bool IsProcessElevated();

// The security descriptor of such a folder (see below), owned by the caller; empty on failure.
base::UniqueLocalMem PrivateFolderDescriptor();

// Creates one folder. When elevated is true it gets its own DACL, not inherited: full control for
// Administrators and SYSTEM, read and execute for the user, so that nothing the user runs can
// plant or change a file the elevated process will read or load.
BOOL CreatePrivateFolder(const std::wstring& path, bool elevated);

// Whether the running copy may remove this folder at its end: only a "{GUID}.tmp" folder
// directly under the temporary directory, judged on the real file system (a link is refused).
bool IsRemovableSelfFolder(const std::wstring& folder);
