#pragma once
// Taking the product's files off the disk. Everything is tried at once; what is locked is moved
// aside and deleted at the next restart, and what Windows refuses even that goes into a batch file
// run once at the next logon. No operation stops the uninstall; failures are logged.
//
// Every entry is opened without following a link, judged on the final path of what was opened
// (it must lie below the folder the removal is for: the installation directory, or the parent of
// the path or tree given) and deleted through that handle. What leads elsewhere is kept and
// logged, never put on the restart list. Walks use extended-length paths: no length or depth
// stops them, and no tree is handed to the shell.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Owners.h"

// Paths that could not be removed at once, worked off by ScheduleLeftovers.
using LeftoverList = std::vector<std::wstring>;
// Called once per file a collecting walk handled.
using FileCallback = std::function<void()>;

// 1 when the file is gone (or never existed); 0 when it stays: moved into a holding folder and
// scheduled for deletion at restart there, or kept (logged) when no holding folder took it.
int DeleteFileOrSchedule(const wchar_t* path);
// True when the file or empty directory is gone. Logs nothing.
bool TryRemoveNow(const wchar_t* path);
// True when the path is gone; otherwise what is in use is appended to leftovers (a folder after
// its content).
bool DeletePathNow(const wchar_t* path, LeftoverList& leftovers);
// Deletes a tree, collecting what stays; false only for an empty path.
bool DeleteTreeCollecting(const wchar_t* directory, LeftoverList& leftovers, const FileCallback& onFile);
// What one walk read of a folder, in its order, so that a removal following a count of the same
// tree need not read it again. Each entry is still opened and judged when it is removed.
struct TreeListing {
    struct Entry {
        std::wstring name;
        DWORD attributes = 0;
        bool oddName = false;                 // only dots and spaces: no path names it
        bool counted = false;                 // chosen for removal by the walk that listed it
        std::unique_ptr<TreeListing> folder;  // a plain subfolder's own listing; null: read it when removing
    };
    std::vector<Entry> entries;

    Entry& Add(const wchar_t* name, DWORD attributes, bool oddName);
};
// DeleteTreeCollecting over a listing of the tree made just before.
bool DeleteListedTreeCollecting(const wchar_t* directory, const TreeListing& listing, LeftoverList& leftovers,
                                const FileCallback& onFile);
// Deletes a tree, moving aside and scheduling locked files on the spot; 0 for an empty path.
int DeleteDirectoryTree(const wchar_t* directory);
// What DeleteDirectoryTree does to a tree's content, leaving the folder itself: for a folder held
// open (base/TempFolders.h) until its content is gone.
void DeleteDirectoryContent(const wchar_t* directory);
// Removes a folder this run made and holds (base/TempFolders.h): its content while it is still
// held, then, once let go, the folder itself. held may be invalid (a folder not held). True when
// the folder is gone.
bool RemoveHeldFolder(const std::wstring& folder, base::UniqueFile& held);
// Deletes the files with the extension (dot included, any case) below a folder. place, when given,
// is the folder's final path when the caller judged it: a folder that leads elsewhere by now (put
// back as a link) is left alone, and every file is judged against that place.
int DeleteFilesByExtension(const wchar_t* directory, const wchar_t* extension,
                           const std::wstring& place = std::wstring());
// Deletes the paths named (relative to the installation directory) by the value names of an
// HKEY_LOCAL_MACHINE sub-key. Names that would lead outside the directory are skipped.
void DeleteFilesListedInRegistry(const wchar_t* installDir, const wchar_t* subKey, LeftoverList& leftovers);
// Moves a path to a fresh "{GUID}.tmp" name in its drive's holding folder of this run: a
// "{GUID}.tmp" folder made in the system's temporary folder on the Windows drive, "X:\.temp" on
// another drive when this run made it (never one that was there before), each with the
// administrators-only DACL. A link, a path through one and a tree holding one are not moved; what
// moves is the entry that was judged, renamed through its own handle.
bool MoveToHoldingFolder(const wchar_t* path, std::wstring& newPath);
// Works off the leftovers: moved into a holding folder and registered for deletion at restart there
// (a folder entry by entry, deepest first), or written to the run-once batch; then the holding
// folders are registered after what they hold. What no holding folder takes is left and logged:
// nothing is ever registered where a user could put a link in its place. 0 only for a null
// directory.
int ScheduleLeftovers(LeftoverList& leftovers, const wchar_t* installDir);
// Registers the holding folders made since the last call (after what was moved into them) and
// forgets them: what waits for a later restart gets a new one.
void RegisterHoldingFolders();
// Deletes an earlier edition's uninstaller and its then empty folders.
void RemoveLegacyUninstaller();

// Registers a path for deletion at the next restart. Replaceable by tests, since Wine never
// refuses the registration.
using RestartDeletion = BOOL (*)(const wchar_t* path);
extern RestartDeletion gScheduleDeleteAtRestart;

// The run-once batch: created in the Windows drive's holding folder on the first line written.
class CRunOnceBatch {
public:
    CRunOnceBatch() = default;
    ~CRunOnceBatch() = default;
    CRunOnceBatch(const CRunOnceBatch&) = delete;
    CRunOnceBatch& operator=(const CRunOnceBatch&) = delete;

    // printf-style; a line is cut at 519 bytes. Answers the write's result, 0 when the file could
    // not be created.
    int Write(const char* format, ...);
    bool Exists() const { return file_.IsValid(); }
    const std::string& Path() const { return path_; }

private:
    base::UniqueFile file_;
    std::string path_;
};
