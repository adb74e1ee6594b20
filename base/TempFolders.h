#pragma once
// Folders the program makes under the user's temporary directory, which a non-elevated process
// can write to: the unpacked configuration and the temporary copy of the uninstaller; and the
// holding folders of what waits for the next restart.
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

// The DACL of a holding folder, where what waits for the next restart lies: Administrators and
// SYSTEM only, not inherited, so that no user can rename, replace or add anything in it.
constexpr wchar_t kHoldingFolderSddl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

base::UniqueLocalMem HoldingFolderDescriptor();

// Creates a holding folder with that DACL; fails when something of that name exists already.
BOOL CreateHoldingFolder(const std::wstring& path);

// Whether nobody but Administrators, SYSTEM and TrustedInstaller holds any of rights (generic rights
// mapped to the file ones) in the descriptor's DACL: an owner outside them, a missing DACL or an ACE
// for anybody else with one of them answers false. Entries that only pass to new children, and
// denials, are not counted.
bool OnlyAdministratorsHold(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights);

// A folder held open from its creation to its last use: without delete sharing, so that nobody can
// rename it (on Windows not even a folder above it) while the program runs, reads or loads what it
// put there. The hold itself takes no delete right: a process whose current directory it is, or a
// folder walk, is not shut out.
constexpr DWORD kFolderHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFolderHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Creates path as a new folder with the descriptor (none: inherited) and answers it held, in one
// step: no moment passes between the folder's making and its hold. Invalid (with the last error)
// when anything of that name exists already or the folder cannot be made.
base::UniqueFile CreateHeldFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor);

// CreatePrivateFolder's folder, held as CreateHeldFolder's is.
base::UniqueFile CreateHeldPrivateFolder(const std::wstring& path, bool elevated);

// Holds an existing folder, opened as itself; invalid for a link or junction, or no folder.
base::UniqueFile HoldFolder(const std::wstring& path);

// Whether the running copy may remove this folder at its end: only a "{GUID}.tmp" folder
// directly under the temporary directory, judged on the real file system (a link is refused).
bool IsRemovableSelfFolder(const std::wstring& folder);
