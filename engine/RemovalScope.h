#pragma once
// An installation directory held open for a walk that removes entries named relative to it. Each
// name is resolved one component at a time from the handle of the folder above it, never following
// a link, so that the system looks up one name per step instead of a whole path. Where the entry
// really lies is still judged by the caller on the final path of what was opened, right before it
// is removed.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Owners.h"

// Opens one name (a single component) in the folder held by parent as the entry itself: a link is
// opened as the link where the system can, never followed at the end. Answers the system's status
// (negative on failure; see the kStatus values).
LONG OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG options,
                  base::UniqueFile& opened);
// Reads the folder held by folder (opened with FILE_LIST_DIRECTORY): fn(name, attributes) for each
// entry but "." and "..", in the system's order. False when it cannot be read to its end.
bool ReadFolder(HANDLE folder, const std::function<void(const std::wstring& name, DWORD attributes)>& fn);
constexpr LONG kStatusNameNotFound = static_cast<LONG>(0xC0000034L);
constexpr LONG kStatusPathNotFound = static_cast<LONG>(0xC000003AL);

class CRemovalScope {
public:
    // directory as spelled; place is where it really is, as judged by the caller. Not open when
    // the directory opens as another place by now.
    CRemovalScope(const std::wstring& directory, const std::wstring& place);
    CRemovalScope(const CRemovalScope&) = delete;
    CRemovalScope& operator=(const CRemovalScope&) = delete;

    bool IsOpen() const { return root_.IsValid(); }

    enum class Opened { kFile, kMissing, kOther };
    // Opens the file named by relative (components separated by '\', none empty) for removal:
    // without sharing, without following a link at its end, through folders that are no links.
    // kMissing when nothing has that name; kOther when it cannot be opened so (a folder, a held
    // file, a link on the way, a name the system refuses).
    Opened OpenFile(const std::wstring& relative, base::UniqueFile& file);
    // Lets go of the folders held for the last name, before a folder may be removed.
    void Release() { chain_.clear(); }

private:
    struct Folder {
        std::wstring name;
        base::UniqueFile handle;
    };
    base::UniqueFile root_;
    std::vector<Folder> chain_;  // the folders of the last name opened, from the top
};
