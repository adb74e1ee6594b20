#include "engine/FileRemoval.h"

#include <aclapi.h>
#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/TempFolders.h"
#include "config/ResourceUnpack.h"
#include "engine/DirectoryWalk.h"
#include "engine/PathSafety.h"
#include "engine/RemovalScope.h"

using engine::ForEachEntryExtendedLength;
using engine::IsDirectory;
using engine::JoinPath;

namespace {

BOOL ScheduleWithMoveFileEx(const wchar_t* path) { return ::MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); }

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(ExtendedPath(path).c_str()); }
bool Exists(const std::wstring& path) { return base::PathExists(ExtendedPath(path)); }

// A log line longer than the logger takes is dropped: very deep paths are shown by both ends.
std::wstring ForLog(const std::wstring& path) {
    return path.size() <= 200 ? path : path.substr(0, 80) + L"..." + path.substr(path.size() - 100);
}

// The final path below which a removal of path (and of everything under it) may act; none for a
// root, which has no parent.
std::wstring ScopeOf(const std::wstring& path) { return FinalDirectoryPath(base::ParentPath(path)); }

constexpr DWORD kRemovalAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// The entry itself: a link is opened as the link where the system can (Wine opens the target).
// Attribute access alone meets no sharing conflict with a program holding the file.
base::UniqueFile OpenEntry(const std::wstring& path, DWORD access = kRemovalAccess) {
    return base::UniqueFile(
        ::CreateFileW(ExtendedPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A file (never a folder: no backup semantics) that nobody else holds for reading, writing or
// deleting: sharing nothing, the open fails while such a holder exists.
base::UniqueFile OpenUnsharedFile(const std::wstring& path) {
    return base::UniqueFile(::CreateFileW(ExtendedPath(path).c_str(), kRemovalAccess, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Marks the opened entry for deletion. Where the system has it, the deletion takes the name as the
// handle closes even while another holder keeps the file open (POSIX semantics), so that its folder
// can go too; where it does not, the classic mark, which waits for the last holder.
bool MarkForDeletion(HANDLE handle) {
    static std::atomic<bool> classicOnly{false};
    if (!classicOnly.load(std::memory_order_relaxed)) {
        // FileDispositionInfoEx with FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS,
        // named by value: the headers offer them to Windows 10 builds only.
        const FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
        DWORD flags = 0x1 | 0x2;
        if (::SetFileInformationByHandle(handle, kDispositionInfoEx, &flags, sizeof(flags))) return true;
        DWORD error = ::GetLastError();
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
            error == ERROR_CALL_NOT_IMPLEMENTED)
            classicOnly.store(true, std::memory_order_relaxed);
    }
    FILE_DISPOSITION_INFO info = {};
    info.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof(info));
}

// Clears attributes of the opened entry (by default read-only, hidden and system); false when
// there was nothing to clear.
bool ClearAttributes(HANDLE handle,
                     DWORD clear = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) {
    FILE_BASIC_INFO basic = {};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return false;
    if (!(basic.FileAttributes & clear)) return false;
    DWORD kept = basic.FileAttributes & ~(clear | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    FILE_BASIC_INFO change = {};  // zero times: left as they are
    change.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof(change));
}

enum class Outcome { kGone, kKept, kInUse };

// Whether what the system opened for path lies strictly below scope; logged when it does not.
bool OpenedBelow(HANDLE handle, const std::wstring& path, const std::wstring& scope) {
    std::wstring final = FinalPathOf(handle);
    if (IsStrictlyBelow(final, scope)) return true;
    WriteLog(L"kept %s: it leads to %s, outside %s", ForLog(path).c_str(),
             final.empty() ? L"an unknown place" : ForLog(final).c_str(), ForLog(scope).c_str());
    return false;
}

// Marks the opened entry for deletion, clearing read-only, hidden and system when they refuse it.
bool MarkClearingAttributes(HANDLE handle, DWORD& error) {
    if (MarkForDeletion(handle)) return true;
    error = ::GetLastError();
    if (!ClearAttributes(handle)) return false;
    if (MarkForDeletion(handle)) return true;
    error = ::GetLastError();
    return false;
}

// Removes one entry (a file, a link or an empty folder) when what the system opens for it lies
// strictly below scope, deleting through that same handle so that nothing can be swapped in
// between. kKept (logged) when it leads elsewhere; kInUse with the error when it stays for now.
Outcome RemoveEntry(const std::wstring& path, const std::wstring& scope, DWORD& error) {
    base::UniqueFile handle = OpenEntry(path);
    if (!handle) {
        error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Outcome::kGone : Outcome::kInUse;
    }
    if (!OpenedBelow(handle.Get(), path, scope)) return Outcome::kKept;
    if (!MarkClearingAttributes(handle.Get(), error)) return Outcome::kInUse;
    handle.Reset();
    if (!Exists(path)) return Outcome::kGone;
    error = ERROR_SHARING_VIOLATION;  // deletion pending until another holder lets go
    return Outcome::kInUse;
}

// RemoveEntry for what should be a file. Opened without sharing, a file has no other holder that
// could keep it past this handle once marked (but one of its attributes alone, which goes on
// seeing it until it lets go), so it is gone when the handle closes and its path needs no look
// afterwards: a look that under Wine reads the whole folder for a name it cannot find. A held file,
// a folder or a link to one is left to RemoveEntry.
Outcome RemoveListedFile(const std::wstring& path, const std::wstring& scope, DWORD& error) {
    base::UniqueFile handle = OpenUnsharedFile(path);
    if (!handle) return RemoveEntry(path, scope, error);
    if (!OpenedBelow(handle.Get(), path, scope)) return Outcome::kKept;
    return MarkClearingAttributes(handle.Get(), error) ? Outcome::kGone : Outcome::kInUse;
}

void LogOddName(const std::wstring& path) {
    WriteLog(L"kept %s: a name made of dots and spaces", ForLog(path).c_str());
}

bool IsPlainDirectory(DWORD attributes) { return IsDirectory(attributes) && !IsReparsePoint(attributes); }

// One entry for the collecting walks: true when gone; what is in use goes to the leftovers.
bool RemoveCollecting(const std::wstring& path, const std::wstring& scope, bool isFile, LeftoverList& leftovers) {
    DWORD error = 0;
    switch (isFile ? RemoveListedFile(path, scope, error) : RemoveEntry(path, scope, error)) {
        case Outcome::kGone:
            if (isFile) WriteLog(L"DeleteFile:%s suceesss", ForLog(path).c_str());
            return true;
        case Outcome::kKept:
            return false;
        case Outcome::kInUse:
            break;
    }
    leftovers.push_back(path);
    return false;
}

// The final path of a folder a walk is about to enter, empty when it lies outside scope: what is in
// it must lie below the folder itself.
std::wstring InnerScope(const std::wstring& directory, const std::wstring& scope) {
    if (!IsPlainDirectory(Attributes(directory))) return std::wstring();
    std::wstring inner = FinalDirectoryPath(directory);
    return IsStrictlyBelow(inner, scope) ? inner : std::wstring();
}

// A directory's content, deepest first, then the directory; a link is taken as a link. The content
// is read from listing when one is given (what an entry is now is judged when it is opened). Every
// entry is opened by its path: the walk for a folder the held walk cannot hold.
void CollectTreeByPath(const std::wstring& directory, const std::wstring& scope, LeftoverList& leftovers,
                       const FileCallback& onFile, const TreeListing* listing) {
    std::wstring inner = InnerScope(directory, scope);
    if (!inner.empty()) {
        auto visit = [&](const std::wstring& path, DWORD attributes, const TreeListing* folder) {
            if (IsPlainDirectory(attributes)) {
                CollectTreeByPath(path, inner, leftovers, onFile, folder);
                return;
            }
            bool isFile = !IsDirectory(attributes);
            RemoveCollecting(path, inner, isFile, leftovers);
            if (isFile && onFile) onFile();
        };
        if (listing) {
            for (const TreeListing::Entry& entry : listing->entries) {
                std::wstring path = JoinPath(directory, entry.name.c_str());
                if (entry.oddName)
                    LogOddName(path);
                else
                    visit(path, entry.attributes, entry.folder.get());  // a folder not listed is read now
            }
        } else {
            ForEachEntryExtendedLength(
                directory, L"*",
                [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
                    visit(path, data.dwFileAttributes, nullptr);
                },
                LogOddName);
        }
    }
    RemoveCollecting(directory, scope, false, leftovers);
}

// A folder of the held walk: read access to list and open its entries, and delete access to remove
// it once empty, through the same handle.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | kRemovalAccess;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The final path of a folder opened for the walk when it is a plain folder (not a link) that is
// exactly meant, or, with meant empty, lies strictly below scope; empty otherwise.
std::wstring JudgedFolder(HANDLE folder, const std::wstring& meant, const std::wstring& scope) {
    FILE_BASIC_INFO basic = {};
    if (!::GetFileInformationByHandleEx(folder, FileBasicInfo, &basic, sizeof(basic)) ||
        !IsPlainDirectory(basic.FileAttributes))
        return std::wstring();
    std::wstring final = FinalPathOf(folder);
    bool judged = meant.empty() ? IsStrictlyBelow(final, scope) : _wcsicmp(final.c_str(), meant.c_str()) == 0;
    return judged ? final : std::wstring();
}

// Marks a file that was opened and judged for deletion, and says so; a file the mark cannot take
// stays for the later passes.
void MarkJudgedFile(HANDLE file, const std::wstring& path, LeftoverList& leftovers) {
    DWORD error = 0;
    if (MarkClearingAttributes(file, error))
        WriteLog(L"DeleteFile:%s suceesss", ForLog(path).c_str());
    else
        leftovers.push_back(path);
}

// A file of a held folder opened by its name alone, without sharing and as itself, and marked
// through that handle when its final path is that very name in the folder's place: where a system
// opens a link as its target, the final path is all that tells the two apart. False when the name
// is no file this open takes (held, a folder by now, gone, leading elsewhere): the removal by path
// decides those and says why.
bool RemoveFileIn(HANDLE folder, const std::wstring& name, const std::wstring& path, const std::wstring& meant,
                  LeftoverList& leftovers) {
    base::UniqueFile file;
    if (OpenRelative(folder, name, kRemovalAccess, 0, FILE_NON_DIRECTORY_FILE, file) < 0) return false;
    if (_wcsicmp(FinalPathOf(file.Get()).c_str(), meant.c_str()) != 0) return false;
    MarkJudgedFile(file.Get(), path, leftovers);
    return true;
}

void CollectHeld(base::UniqueFile folder, const std::wstring& directory, const std::wstring& place,
                 LeftoverList& leftovers, const FileCallback& onFile, const TreeListing* listing);

// One entry of a held folder, opened from that folder's handle: a plain folder is held and walked in
// turn, a file removed; what that cannot take (a link, a folder that cannot be held) goes by its path.
void CollectEntry(HANDLE folder, const std::wstring& directory, const std::wstring& place, const std::wstring& name,
                  DWORD attributes, const TreeListing* listing, LeftoverList& leftovers, const FileCallback& onFile) {
    std::wstring path = JoinPath(directory, name);
    if (IsPlainDirectory(attributes)) {
        base::UniqueFile inner;
        std::wstring innerPlace;
        if (OpenRelative(folder, name, kFolderAccess, kShareAll, FILE_DIRECTORY_FILE, inner) >= 0)
            innerPlace = JudgedFolder(inner.Get(), JoinPath(place, name), place);
        if (innerPlace.empty()) {
            inner.Reset();
            CollectTreeByPath(path, place, leftovers, onFile, listing);
        } else {
            CollectHeld(std::move(inner), path, innerPlace, leftovers, onFile, listing);
        }
        return;
    }
    bool isFile = !IsDirectory(attributes);
    if (!isFile || !RemoveFileIn(folder, name, path, JoinPath(place, name), leftovers))
        RemoveCollecting(path, place, isFile, leftovers);
    if (isFile && onFile) onFile();
}

// A held folder's content, deepest first, each entry opened from the folder's handle; then the folder
// itself through that handle (it was judged when it was opened). The content is read from listing
// when one is given, else from the folder, whole, before anything in it is removed.
void CollectHeld(base::UniqueFile folder, const std::wstring& directory, const std::wstring& place,
                 LeftoverList& leftovers, const FileCallback& onFile, const TreeListing* listing) {
    TreeListing read;
    if (!listing) {
        ReadFolder(folder.Get(), [&read](const std::wstring& name, DWORD attributes) {
            read.Add(name.c_str(), attributes, IsDotsAndSpaces(name));
        });
        listing = &read;
    }
    for (const TreeListing::Entry& entry : listing->entries) {
        if (entry.oddName)
            LogOddName(JoinPath(directory, entry.name.c_str()));
        else
            CollectEntry(folder.Get(), directory, place, entry.name, entry.attributes, entry.folder.get(), leftovers,
                         onFile);
    }
    DWORD error = 0;
    bool marked = MarkClearingAttributes(folder.Get(), error);
    folder.Reset();
    if (!marked || Exists(directory)) leftovers.push_back(directory);  // what is in it stays for now
}

// A directory's content, deepest first, then the directory; a link is taken as a link. The directory
// is opened as itself and judged once; below it every folder is held and its entries are opened by
// name from it. The content is read from listing when one is given (what an entry is now is judged
// when it is opened).
void CollectTree(const std::wstring& directory, const std::wstring& scope, LeftoverList& leftovers,
                 const FileCallback& onFile, const TreeListing* listing = nullptr) {
    base::UniqueFile folder = OpenEntry(directory, kFolderAccess);
    std::wstring place = folder ? JudgedFolder(folder.Get(), std::wstring(), scope) : std::wstring();
    if (place.empty()) {
        folder.Reset();
        CollectTreeByPath(directory, scope, leftovers, onFile, listing);
        return;
    }
    CollectHeld(std::move(folder), directory, place, leftovers, onFile, listing);
}

// The registry-list walk over one installation directory: the directory is judged once (where it
// really is, and how it is spelled) and held open; each listed name is then opened from it and
// judged on the final path of what it opened.
class ListedRemoval {
public:
    explicit ListedRemoval(const wchar_t* installDir)
        : installDir_(installDir),
          scope_(FinalDirectoryPath(installDir)),
          spelled_(NormalizePath(installDir)),
          held_(spelled_, scope_) {}
    bool Ready() const { return !scope_.empty() && !spelled_.empty(); }

    void Remove(const std::wstring& name, LeftoverList& leftovers) {
        // A plain name (nothing the system would rewrite) is opened as it is, one component at a
        // time; anything else, and what that open cannot take, goes by the full resolution.
        if (IsPlainRelativeName(name) && RemovePlainFile(name, leftovers)) return;
        held_.Release();  // a folder about to be removed is not kept open by the walk
        RemoveResolved(name, leftovers);
    }

private:
    // Non-empty components of letters the system takes as they are: no separator but '\', no
    // drive, stream or wildcard, no short-name '~', no component of dots and spaces or ending in a
    // blank or a dot (the system trims those).
    static bool IsPlainRelativeName(const std::wstring& name) {
        if (name.empty() || name.find_first_of(L"/:*?\"<>|~") != std::wstring::npos) return false;
        size_t start = 0;
        for (;;) {
            size_t end = name.find(L'\\', start);
            if (end == std::wstring::npos) end = name.size();
            if (end == start) return false;  // empty component, leading or trailing separator
            wchar_t last = name[end - 1];
            if (last == L' ' || last == L'.') return false;  // covers a component of dots and spaces
            if (end == name.size()) return true;
            start = end + 1;
        }
    }

    // A listed file opened once, without sharing and without following a link, judged on its final
    // path (that very name below the judged directory) and marked through the same handle. False
    // when the name is no file this open can take (a folder, a held file, a link on the way): the
    // full resolution decides those.
    bool RemovePlainFile(const std::wstring& name, LeftoverList& leftovers) {
        base::UniqueFile handle;
        switch (held_.OpenFile(name, handle)) {
            case CRemovalScope::Opened::kMissing:
                WriteLog(L"file list entry %s names nothing there, skipped", ForLog(name).c_str());
                return true;
            case CRemovalScope::Opened::kOther:
                return false;
            case CRemovalScope::Opened::kFile:
                break;
        }
        std::wstring path = spelled_ + L"\\" + name;
        std::wstring expected = scope_ + L"\\" + name;
        std::wstring final = FinalPathOf(handle.Get());
        if (_wcsicmp(final.c_str(), expected.c_str()) != 0) {
            WriteLog(L"kept %s: it leads to %s, not %s", ForLog(path).c_str(),
                     final.empty() ? L"an unknown place" : ForLog(final).c_str(), ForLog(expected).c_str());
            return true;
        }
        MarkJudgedFile(handle.Get(), path, leftovers);
        return true;
    }

    void RemoveResolved(const std::wstring& name, LeftoverList& leftovers) const {
        std::wstring path;
        if (!ResolveBelow(installDir_, name, path)) {
            WriteLog(L"file list entry %s is not a path below %s, skipped", ForLog(name).c_str(), installDir_);
            return;
        }
        DWORD attributes = Attributes(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            WriteLog(L"file list entry %s names nothing there, skipped", ForLog(name).c_str());
            return;
        }
        // No link on the way below the directory either: what the name opens is that very path.
        std::wstring expected = JoinPath(scope_, path.substr(spelled_.size() + 1));
        base::UniqueFile handle = OpenEntry(path, FILE_READ_ATTRIBUTES);
        std::wstring final = handle ? FinalPathOf(handle.Get()) : std::wstring();
        handle.Reset();
        if (_wcsicmp(final.c_str(), expected.c_str()) != 0) {
            WriteLog(L"kept %s: it leads to %s, not %s", ForLog(path).c_str(),
                     final.empty() ? L"an unknown place" : ForLog(final).c_str(), ForLog(expected).c_str());
            return;
        }
        if (IsPlainDirectory(attributes))
            CollectTree(path, scope_, leftovers, nullptr);
        else
            RemoveCollecting(path, scope_, !IsDirectory(attributes), leftovers);
    }

    const wchar_t* installDir_;
    std::wstring scope_, spelled_;
    CRemovalScope held_;
};

bool MoveAsideAndRegister(const std::wstring& path, CRunOnceBatch* batch);

// DeleteFileOrSchedule within a known scope.
int RemoveOrSchedule(const std::wstring& path, const std::wstring& scope) {
    DWORD error = 0;
    switch (RemoveListedFile(path, scope, error)) {
        case Outcome::kGone:
            return 1;
        case Outcome::kKept:
            return 0;
        case Outcome::kInUse:
            break;
    }
    WriteLog(L"delete %s failed, error=%d", ForLog(path).c_str(), static_cast<int>(error));
    MoveAsideAndRegister(path, nullptr);
    return 0;
}

void ScheduleTree(const std::wstring& directory, const std::wstring& scope, bool itself = true) {
    std::wstring inner = InnerScope(directory, scope);
    if (!inner.empty()) {
        ForEachEntryExtendedLength(
            directory, L"*",
            [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
                if (IsPlainDirectory(data.dwFileAttributes))
                    ScheduleTree(path, inner);
                else
                    RemoveOrSchedule(path, inner);
            },
            LogOddName);
    }
    if (!itself) return;
    DWORD error = 0;
    if (RemoveEntry(directory, scope, error) == Outcome::kInUse)
        WriteLog(L"kept %s for now, error=%d", ForLog(directory).c_str(), static_cast<int>(error));
}

bool ContainsLink(const std::wstring& directory) {
    bool found = false;
    ForEachEntryExtendedLength(directory, L"*", [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        if (found) return;
        found = IsReparsePoint(data.dwFileAttributes) || (IsDirectory(data.dwFileAttributes) && ContainsLink(path));
    });
    return found;
}

// The path names itself: no link on the way or at its end.
bool LeadsToItself(const std::wstring& path) {
    if (IsReparsePoint(Attributes(path))) return false;
    base::UniqueFile handle = OpenEntry(path, FILE_READ_ATTRIBUTES);
    if (!handle) return false;
    FILE_BASIC_INFO basic = {};
    if (!::GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &basic, sizeof(basic)) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    std::wstring final = FinalPathOf(handle.Get());
    return !final.empty() && _wcsicmp(final.c_str(), NormalizePath(path).c_str()) == 0;
}

std::string ToAnsi(const std::wstring& text) {
    int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::wstring FormatGuidName() {
    GUID guid;
    return SUCCEEDED(::CoCreateGuid(&guid)) ? FormatTempGuidName(guid) : std::wstring();
}

// --- holding folders: what waits for the restart is deleted there by path, by the system, before
// anyone logs on. Only a folder this run made, with the administrators-only DACL, under a parent
// where users can neither rename nor delete, is such a place: nothing in a user's reach is ever
// named at the restart (a user could put a link in its place).

// The holding folder of each drive letter this run made, in the order made; an empty path marks a
// drive that has none. Forgotten once registered, so that what comes later gets a new one.
struct HoldingFolderEntry {
    wchar_t drive;
    std::wstring path;
};
std::vector<HoldingFolderEntry> gHoldingFolders;

std::wstring HoldingFolderName(wchar_t drive) {
    wchar_t folder[16];
    _snwprintf(folder, 15, L"%c:\\.temp", drive);
    folder[15] = L'\0';
    return folder;
}

// The system's temporary folder: the Windows directory's Temp, where users may add their own
// entries but neither rename nor delete anyone else's. Not the per-user Windows directory of a
// terminal session.
std::wstring SystemTempFolder() {
    wchar_t windows[MAX_PATH] = {};
    UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    return JoinPath(windows, L"Temp");
}

wchar_t DriveOf(const std::wstring& path) {
    std::wstring plain = path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
    if (plain.size() < 3 || !iswalpha(plain[0]) || plain[1] != L':' || plain[2] != L'\\') return 0;
    return static_cast<wchar_t>(towupper(plain[0]));
}

// On the Windows drive a fresh "{GUID}.tmp" in the system's temporary folder; on another drive
// "X:\.temp" made now (one that exists is somebody else's and never used). Empty when none can be
// made.
std::wstring MakeHoldingFolder(wchar_t drive) {
    std::wstring systemTemp = SystemTempFolder();
    bool windowsDrive = drive == DriveOf(systemTemp);
    std::wstring folder;
    if (windowsDrive) {
        if (!IsPlainDirectory(Attributes(systemTemp)) || !LeadsToItself(systemTemp)) {
            WriteLog(L"%s is not a real directory: no holding folder there", systemTemp.c_str());
            return std::wstring();
        }
        folder = JoinPath(systemTemp, FormatGuidName());
    } else {
        folder = HoldingFolderName(drive);
        if (Exists(folder)) {
            WriteLog(IsPlainDirectory(Attributes(folder)) ? L"%s was not made by this run: not used"
                                                          : L"%s is not a real directory: not used",
                     folder.c_str());
            return std::wstring();
        }
    }
    if (!CreateHoldingFolder(folder)) {
        WriteLog(L"create holding folder %s failed, error=%d", folder.c_str(), static_cast<int>(::GetLastError()));
        return std::wstring();
    }
    if (!LeadsToItself(folder)) return std::wstring();
    if (windowsDrive) return folder;
    base::UniqueFile handle = OpenEntry(folder);
    if (handle) {
        FILE_BASIC_INFO change = {};
        change.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
        ::SetFileInformationByHandle(handle.Get(), FileBasicInfo, &change, sizeof(change));
    }
    return folder;
}

// The drive's holding folder of this run, made on first use; empty when it has none.
std::wstring HoldingFolder(const std::wstring& path) {
    wchar_t drive = DriveOf(path);
    if (!drive) return std::wstring();
    for (const HoldingFolderEntry& entry : gHoldingFolders)
        if (entry.drive == drive) return entry.path;
    gHoldingFolders.push_back({drive, MakeHoldingFolder(drive)});
    return gHoldingFolders.back().path;
}

// Renames the opened entry to target (a full drive path) through the handle that was judged.
bool RenameOpened(HANDLE handle, const std::wstring& target) {
    std::wstring name = L"\\??\\" + target;
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// The form a path is registered in: a long one in its extended-length form.
std::wstring RegisteredForm(const std::wstring& path) { return path.size() < MAX_PATH ? path : ExtendedPath(path); }

// Registers one path of a holding folder; false when the registration was refused.
bool RegisterHeld(const std::wstring& path) {
    if (!gScheduleDeleteAtRestart(RegisteredForm(path).c_str())) return false;
    WriteLog(L"write %s to pending success", ForLog(path).c_str());
    return true;
}

// Restart registration of a path in a holding folder, with the batch as the fallback. lineFormat
// takes the path (ANSI).
void RegisterOrBatch(const std::wstring& path, CRunOnceBatch& batch, const char* lineFormat) {
    if (RegisterHeld(path)) return;
    if (batch.Write(lineFormat, ToAnsi(path).c_str()))
        WriteLog(L"write to runonce bat: %s", ForLog(path).c_str());
    else
        WriteLog(L"kept %s: neither registered nor batched", ForLog(path).c_str());
}

// A restart deletes single files and empty folders only: a tree is registered entry by entry,
// deepest first. False when some registration was refused. Links are never registered (Wine
// deletes a link's target), so a folder holding one stays.
bool RegisterTree(const std::wstring& directory) {
    bool all = true;
    ForEachEntryExtendedLength(
        directory, L"*",
        [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
            if (IsReparsePoint(data.dwFileAttributes))
                WriteLog(L"kept %s: a link is not deleted at the restart", ForLog(path).c_str());
            else if (IsDirectory(data.dwFileAttributes))
                all = RegisterTree(path) && all;
            else
                all = RegisterHeld(path) && all;
        },
        LogOddName);
    return RegisterHeld(directory) && all;
}

void RegisterTreeOrBatch(const std::wstring& directory, CRunOnceBatch& batch) {
    if (RegisterTree(directory)) return;
    if (batch.Write("rd /s /q \"%s\" \r\n", ToAnsi(directory).c_str()))
        WriteLog(L"write to runonce bat: %s", ForLog(directory).c_str());
    else
        WriteLog(L"kept %s: neither registered nor batched", ForLog(directory).c_str());
}

// Whether the entry's own security descriptor (a link at its end not followed) lets nobody but
// administrators hold any of rights.
bool OnlyAdministratorsHoldOn(const std::wstring& path, ACCESS_MASK rights) {
    base::UniqueFile handle = OpenEntry(path, READ_CONTROL);
    if (!handle) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    base::UniqueLocalMem owner(descriptor);
    return OnlyAdministratorsHold(descriptor, rights);
}

// Whether the name of a file or folder, registered where it is, can never be made to lead elsewhere:
// nobody but administrators may rename, delete or re-permission it or any folder above it, nor add
// an entry to its folder.
bool BeyondUsersReach(const std::wstring& path) {
    constexpr ACCESS_MASK kChange = DELETE | WRITE_DAC | WRITE_OWNER;
    if (!LeadsToItself(path) || !OnlyAdministratorsHoldOn(path, kChange)) return false;
    ACCESS_MASK rights = kChange | FILE_DELETE_CHILD | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    for (std::wstring folder = base::ParentPath(NormalizePath(path)); !folder.empty();
         folder = base::ParentPath(folder)) {
        // A root is neither renamed nor deleted; users may add their own folders to it.
        bool root = base::ParentPath(folder).empty();
        if (!OnlyAdministratorsHoldOn(folder, root ? (WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD) : rights))
            return false;
        rights = kChange | FILE_DELETE_CHILD;
    }
    return true;
}

// Registers a moved file or tree, with the batch (when given) as the fallback.
void RegisterEntry(const std::wstring& path, CRunOnceBatch* batch) {
    bool folder = IsDirectory(Attributes(path));
    if (batch && folder)
        RegisterTreeOrBatch(path, *batch);
    else if (batch)
        RegisterOrBatch(path, *batch, "del /q \"%s\" \r\n");
    else if (folder)
        RegisterTree(path);
    else
        RegisterHeld(path);
}

// Registers a file or folder where it is when that place is beyond every user's reach: a folder
// alone (what it still holds has had its own turn, and a folder that is not empty by then stays).
bool RegisterInPlace(const std::wstring& path, CRunOnceBatch* batch) {
    if (!BeyondUsersReach(path)) return false;
    WriteLog(L"%s lies beyond every user's reach: it waits for the restart there", ForLog(path).c_str());
    bool folder = IsDirectory(Attributes(path));
    if (batch)
        RegisterOrBatch(path, *batch, folder ? "rd /q \"%s\" \r\n" : "del /q \"%s\" \r\n");
    else
        RegisterHeld(path);
    return true;
}

// Moves a file or tree that stays for now into a holding folder and registers it there. What
// cannot be moved is registered where it is only when that place is beyond every user's reach;
// otherwise it is left and logged, never named at the restart. False when left.
bool MoveAsideAndRegister(const std::wstring& path, CRunOnceBatch* batch) {
    std::wstring moved;
    if (MoveToHoldingFolder(path.c_str(), moved)) {
        WriteLog(L"cut %s to %s success", ForLog(path).c_str(), ForLog(moved).c_str());
        RegisterEntry(moved, batch);
        return true;
    }
    if (RegisterInPlace(path, batch)) return true;
    WriteLog(L"kept %s: no holding folder took it, so it waits for no restart", ForLog(path).c_str());
    return false;
}

void RegisterHoldingFoldersMade(CRunOnceBatch* batch) {
    // A copy: the batch may still be made, in the Windows drive's folder, while this goes on.
    std::vector<HoldingFolderEntry> made = gHoldingFolders;
    for (const HoldingFolderEntry& entry : made) {
        // One that took nothing goes now.
        if (entry.path.empty() || ::RemoveDirectoryW(entry.path.c_str())) continue;
        if (batch)
            RegisterOrBatch(entry.path, *batch, "rd /q \"%s\" \r\n");
        else
            RegisterHeld(entry.path);
    }
    gHoldingFolders.clear();
}

bool IsHeldBy(const std::wstring& path, const LeftoverList& directories) {
    for (const std::wstring& directory : directories)
        if (path.size() > directory.size() + 1 && _wcsnicmp(path.c_str(), directory.c_str(), directory.size()) == 0 &&
            path[directory.size()] == L'\\')
            return true;
    return false;
}

void RecordRunOnce(const CRunOnceBatch& batch) {
    const std::string& path = batch.Path();
    std::string name = path.substr(path.find_last_of('\\') + 1);
    base::CRegistryKey key;
    if (key.CreateNoLink(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                         KEY_SET_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size()));
}

}  // namespace

RestartDeletion gScheduleDeleteAtRestart = &ScheduleWithMoveFileEx;

void RegisterHoldingFolders() { RegisterHoldingFoldersMade(nullptr); }

int DeleteFileOrSchedule(const wchar_t* path) {
    if (!path || !*path) return 1;
    return RemoveOrSchedule(path, ScopeOf(path));
}

bool TryRemoveNow(const wchar_t* path) {
    if (!path || !*path) return true;
    DWORD error = 0;
    return RemoveEntry(path, ScopeOf(path), error) == Outcome::kGone;
}

bool DeletePathNow(const wchar_t* path, LeftoverList& leftovers) {
    if (!path || !*path) return true;
    std::wstring scope = ScopeOf(path);
    DWORD attributes = Attributes(path);
    if (IsPlainDirectory(attributes)) {
        CollectTree(path, scope, leftovers, nullptr);
        return !Exists(path);
    }
    return RemoveCollecting(path, scope, !IsDirectory(attributes), leftovers);
}

bool DeleteTreeCollecting(const wchar_t* directory, LeftoverList& leftovers, const FileCallback& onFile) {
    if (!directory || !*directory) return false;
    if (Exists(directory)) CollectTree(directory, ScopeOf(directory), leftovers, onFile);
    return true;
}

bool DeleteListedTreeCollecting(const wchar_t* directory, const TreeListing& listing, LeftoverList& leftovers,
                                const FileCallback& onFile) {
    if (!directory || !*directory) return false;
    if (Exists(directory)) CollectTree(directory, ScopeOf(directory), leftovers, onFile, &listing);
    return true;
}

TreeListing::Entry& TreeListing::Add(const wchar_t* name, DWORD attributes, bool oddName) {
    entries.emplace_back();
    Entry& entry = entries.back();
    entry.name = name;
    entry.attributes = attributes;
    entry.oddName = oddName;
    return entry;
}

int DeleteDirectoryTree(const wchar_t* directory) {
    if (!directory || !*directory) return 0;
    if (!Exists(directory)) return 1;
    std::wstring scope = ScopeOf(directory);
    if (IsPlainDirectory(Attributes(directory))) {
        base::UniqueFile handle = OpenEntry(directory);
        if (handle && IsStrictlyBelow(FinalPathOf(handle.Get()), scope))
            ClearAttributes(handle.Get(), FILE_ATTRIBUTE_READONLY);
    }
    ScheduleTree(directory, scope);
    return 1;
}

void DeleteDirectoryContent(const wchar_t* directory) {
    if (!directory || !*directory || !IsPlainDirectory(Attributes(directory))) return;
    ScheduleTree(directory, ScopeOf(directory), /*itself=*/false);
}

bool RemoveHeldFolder(const std::wstring& folder, base::UniqueFile& held) {
    if (folder.empty()) return false;
    if (held) DeleteDirectoryContent(folder.c_str());
    held.Reset();
    DeleteDirectoryTree(folder.c_str());
    return !Exists(folder);
}

int DeleteFilesByExtension(const wchar_t* directory, const wchar_t* extension, const std::wstring& place) {
    if (!directory || !*directory || !extension || !*extension) return 0;
    std::wstring scope = FinalDirectoryPath(directory);
    if (scope.empty()) return 1;
    if (!place.empty() && _wcsicmp(scope.c_str(), place.c_str()) != 0) {
        WriteLog(L"%s leads to %s by now, not %s: its %s files are kept", ForLog(directory).c_str(),
                 ForLog(scope).c_str(), ForLog(place).c_str(), extension);
        return 1;
    }
    struct Walk {
        const std::wstring& scope;
        const wchar_t* extension;
        void operator()(const std::wstring& folder) const {
            ForEachEntryExtendedLength(
                folder, L"*.*",
                [this](const std::wstring& path, const WIN32_FIND_DATAW& data) {
                    if (IsDirectory(data.dwFileAttributes)) {
                        if (!IsReparsePoint(data.dwFileAttributes)) (*this)(path);
                        return;
                    }
                    const wchar_t* dot = wcsrchr(data.cFileName, L'.');
                    if (!dot || _wcsicmp(dot, extension) != 0) return;
                    DWORD error = 0;
                    if (RemoveEntry(path, scope, error) != Outcome::kInUse) return;
                    MoveAsideAndRegister(path, nullptr);
                },
                LogOddName);
        }
    };
    Walk{scope, extension}(directory);
    return 1;
}

void DeleteFilesListedInRegistry(const wchar_t* installDir, const wchar_t* subKey, LeftoverList& leftovers) {
    if (!installDir) return;
    std::wstring reason;
    if (IsDangerousInstallDir(installDir, &reason)) {
        WriteLog(L"installation directory %s is %s: files listed in %s are kept", installDir, reason.c_str(), subKey);
        return;
    }
    if (!IsDirectory(Attributes(installDir))) return;
    ListedRemoval removal(installDir);
    if (!removal.Ready()) return;
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, subKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY) != ERROR_SUCCESS) return;
    std::wstring name;
    for (DWORD index = 0; key.EnumValueName(index, name, 16384) == ERROR_SUCCESS; ++index)
        removal.Remove(name, leftovers);
}

bool MoveToHoldingFolder(const wchar_t* path, std::wstring& newPath) {
    if (!path || !*path || !Exists(path)) return false;
    // A link is removed where it is: moving it can carry its target along (Wine renames the
    // target of a directory link), and a moved link's restart deletion must not meet user data.
    if (!LeadsToItself(path) || (IsDirectory(Attributes(path)) && ContainsLink(path))) {
        WriteLog(L"%s is or holds a link: not moved", ForLog(path).c_str());
        return false;
    }
    std::wstring folder = HoldingFolder(path);
    if (folder.empty()) {
        WriteLog(L"move %s, failed: no holding folder on its drive", ForLog(path).c_str());
        return false;
    }
    std::wstring target = JoinPath(folder, FormatGuidName());
    // What was judged is what moves: the entry itself, renamed through its own handle.
    base::UniqueFile handle = OpenEntry(path);
    FILE_BASIC_INFO basic = {};
    bool itself = handle && ::GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &basic, sizeof(basic)) &&
                  !(basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                  _wcsicmp(FinalPathOf(handle.Get()).c_str(), NormalizePath(path).c_str()) == 0;
    if (!itself || !RenameOpened(handle.Get(), target)) {
        WriteLog(L"move %s to %s, failed, error=%d", ForLog(path).c_str(), target.c_str(),
                 static_cast<int>(::GetLastError()));
        return false;
    }
    newPath = target;
    return true;
}

int ScheduleLeftovers(LeftoverList& leftovers, const wchar_t* installDir) {
    if (!installDir) return 0;
    CRunOnceBatch batch;
    LeftoverList files, directories;
    for (const std::wstring& path : leftovers) (IsDirectory(Attributes(path)) ? directories : files).push_back(path);
    leftovers.clear();

    for (const std::wstring& path : files) {
        std::wstring moved;
        if (MoveToHoldingFolder(path.c_str(), moved)) {
            WriteLog(L"cut %s to %s success", ForLog(path).c_str(), moved.c_str());
            RegisterOrBatch(moved, batch, "del /q \"%s\" \r\n");
        } else if (IsHeldBy(path, directories)) {
            // Its folder is worked off below, moved with it, or (where it cannot be moved) registered
            // after this file.
            if (!RegisterInPlace(path, &batch))
                WriteLog(L"cut %s to temp failed, left to its folder", ForLog(path).c_str());
        } else {
            MoveAsideAndRegister(path, &batch);
        }
    }

    for (const std::wstring& path : directories) {
        if (TryRemoveNow(path.c_str()) || !Exists(path)) continue;
        MoveAsideAndRegister(path, &batch);
    }

    // Registered after what they hold, so that each is empty by its turn.
    RegisterHoldingFoldersMade(&batch);

    if (batch.Exists()) {
        // The batch lies in a holding folder: its last line takes that folder too.
        std::string folder = batch.Path().substr(0, batch.Path().find_last_of('\\'));
        batch.Write("del /q \"%s\" & rd /q \"%s\" \r\n", batch.Path().c_str(), folder.c_str());
        WriteLog(L"write to runonce bat: %S", batch.Path().c_str());
        RecordRunOnce(batch);
        WriteLog(L"write runonce bat to registry");
    }
    if (!SkipsRefusedInstallDir(installDir, L"removing the directory")) RemoveInstallDirItself(installDir);
    return 1;
}

void RemoveLegacyUninstaller() {
    // The earlier edition was a 32-bit program: its folder is below the 32-bit Program Files.
    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, programFiles))) return;
    std::wstring vendor = JoinPath(programFiles, kLegacyVendorFolder);
    std::wstring edition = JoinPath(vendor, kLegacyEditionFolder);
    std::wstring uninstaller = JoinPath(edition, kUninstallerFile);
    std::wstring scope = FinalDirectoryPath(programFiles);
    DWORD error = 0;
    if (Exists(uninstaller)) RemoveEntry(uninstaller, scope, error);
    if (IsPlainDirectory(Attributes(edition))) RemoveEntry(edition, scope, error);
    if (IsPlainDirectory(Attributes(vendor))) RemoveEntry(vendor, scope, error);
}

int CRunOnceBatch::Write(const char* format, ...) {
    if (!file_) {
        // Run by path at the next logon: it lies in the Windows drive's holding folder, beyond a
        // user's reach, like everything it names.
        std::string folder = ToAnsi(HoldingFolder(SystemTempFolder()));
        if (folder.empty() || folder.size() >= MAX_PATH - 14) return 0;
        char name[MAX_PATH] = {};
        if (!::GetTempFileNameA(folder.c_str(), "olvane", 0, name)) return 0;
        ::DeleteFileA(name);
        std::string path = name;
        size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && dot > path.find_last_of('\\')) path.erase(dot);
        path += ".bat";
        ::DeleteFileA(path.c_str());
        file_.Reset(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) return 0;
        path_ = path;
    }
    char line[520];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0) return 0;
    DWORD bytes = static_cast<DWORD>(written < 519 ? written : 519);
    DWORD done = 0;
    return ::WriteFile(file_.Get(), line, bytes, &done, nullptr);
}
