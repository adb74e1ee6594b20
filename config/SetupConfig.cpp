/*
 * Turns the setup project embedded in the program into the answers CSetupConfig gives. Init
 * unpacks the resource into a folder it keeps open, then LoadProject reads the project XML through
 * CXMLArchive into strings, counts and fixed-size records. Every record list is cleared and
 * refilled on each load. Items whose text does not fit a field are skipped rather than cut short.
 * The getters only copy out these members, so before a successful Init or LoadProject they return
 * the member defaults. The destructor and a repeated Init remove the unpack folder through
 * RemoveFolderTree.
 */
#include "config/SetupConfig.h"

#include "base/DirectoryWalk.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/SystemInfo.h"
#include "base/Text.h"
#include "config/ResourceUnpack.h"
#include "config/XMLArchive.h"

namespace {

// ReadField needs the value plus its terminator to fit, so 259 characters pass and 260 drop the
// whole item.
constexpr size_t kFieldChars = 260;
// The window-class field holds 200 characters, yet a class of 196 or more is skipped on purpose:
// the setup project's rule, kept as it is.
constexpr size_t kWindowClassChars = 196;
constexpr size_t kMaxProjectPath = 512;

// A missing attribute, or an empty item from a path that matched nothing, gives defaultText, or an
// empty string when that is null.
std::wstring ReadText(const CXMLArchiveItem& item, const wchar_t* name, const wchar_t* defaultText = nullptr) {
    std::wstring value;
    item.GetString(name, value, defaultText);
    return value;
}

// A missing attribute keeps defaultValue, but one that is present and not a number parses to 0, so
// Timeout="x" gives 0 rather than 2000.
int ReadInt(const CXMLArchiveItem& item, const wchar_t* name, int defaultValue) {
    int value = defaultValue;
    item.GetInt(name, value, defaultValue);
    return value;
}

// Copies a text attribute into a fixed field; false (the item is dropped) when it does not fit.
bool ReadField(const CXMLArchiveItem& item, const wchar_t* name, wchar_t* field, size_t limit) {
    std::wstring value = ReadText(item, name);
    if (value.size() >= limit) return false;
    wcscpy(field, value.c_str());
    return true;
}

// The record is zeroed before the index check, so a caller that ignores FALSE sees empty text and
// zeros, never stale data.
template <typename Record>
BOOL CopyRecord(const std::vector<Record>& list, int index, Record* record) {
    if (!record) return FALSE;
    *record = Record{};
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return FALSE;
    *record = list[static_cast<size_t>(index)];
    return TRUE;
}

}  // namespace

// Compares upper-cased, so "hkey_users" maps to HKEY_USERS; an empty or unknown name falls back to
// the same root as the member default.
HKEY MapRegRootName(const std::wstring& name) {
    std::wstring upper = base::UpperCase(name);
    if (upper == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (upper == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (upper == L"HKEY_USERS") return HKEY_USERS;
    if (upper == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (upper == L"HKEY_CURRENT_CONFIG") return HKEY_CURRENT_CONFIG;
    return HKEY_LOCAL_MACHINE;
}

// Unlike MapRegRootName, case matters here: "wm_quit" becomes WM_CLOSE.
UINT32 MapMessageName(const std::wstring& name) {
    if (name == L"WM_QUIT") return WM_QUIT;
    if (name == L"WM_COMMAND") return WM_COMMAND;
    return WM_CLOSE;
}

BOOL RemoveFolderTree(const std::wstring& folder) {
    // Paths under four characters are refused, so an empty string or a drive root such as "C:\"
    // (three characters) is never walked.
    if (folder.size() < 4) return FALSE;
    DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    BOOL ok = TRUE;
    // A junction or symbolic link: remove the link itself, never what it points at.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        base::ForEachEntry(folder, L"*.*", [&ok](const std::wstring& path, const WIN32_FIND_DATAW& found) {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The removal comes before && ok so it still runs after an earlier failure: every
                // entry is tried, and any one failure keeps the result FALSE.
                ok = RemoveFolderTree(path) && ok;
            } else {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    ::SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                ok = ::DeleteFileW(path.c_str()) && ok;
            }
        });
    }
    return ::RemoveDirectoryW(folder.c_str()) && ok;
}

namespace {

// The content goes while the folder is held; the folder itself, empty by then, once let go.
void RemoveHeldUnpackFolder(const std::wstring& folder, base::UniqueFile& held) {
    if (folder.empty()) return;
    RemoveFolderTree(folder);
    // Without a held handle, the tree removal above has already tried the folder itself.
    if (!held) return;
    held.Reset();
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

CSetupConfig::~CSetupConfig() { RemoveHeldUnpackFolder(unpackFolder_, unpackHold_); }

BOOL CSetupConfig::Init(HINSTANCE instance, const wchar_t* resourceName, const wchar_t* resourceType,
                        const wchar_t* projectFileName) {
    // Unpacking into locals first means a failed load or unpack leaves the previous folder, hold
    // and project untouched.
    CResourceUnpack unpack;
    std::wstring folder;
    base::UniqueFile held;
    if (!unpack.Load(instance, resourceName, resourceType) || !unpack.Unpack(folder, held)) return FALSE;
    // A second Init must not strand the first unpack folder.
    if (!unpackFolder_.empty() && unpackFolder_ != folder) RemoveHeldUnpackFolder(unpackFolder_, unpackHold_);
    unpackFolder_ = folder;
    unpackHold_ = std::move(held);
    return LoadProject(base::JoinPath(folder, projectFileName ? projectFileName : L"").c_str());
}

BOOL CSetupConfig::LoadProject(const wchar_t* path) { return LoadProject(path, Is64BitSystem()); }

BOOL CSetupConfig::LoadProject(const wchar_t* path, BOOL is64BitSystem) {
    // FALSE here or on a failed open leaves every member as the previous load set it.
    if (!path || !*path || wcslen(path) >= kMaxProjectPath || !base::IsExistingFile(path)) return FALSE;
    std::wstring projectFolder = base::ParentPath(path);

    CXMLArchive archive;
    if (FAILED(archive.Open(path))) return FALSE;

    // A section that is absent gives an empty item whose reads return their defaults, so a project
    // without Main still loads, with MinimizeSpace 100.
    CXMLArchiveItem main = archive.SelectItem(L"Setup/Main");
    version_ = ReadText(main, L"Version");
    minimizeSpace_ = ReadInt(main, L"MinimizeSpace", 100);
    // File names in the project are taken relative to the folder the project file sits in.
    rootDirListPath_ =
        base::JoinPath(projectFolder, ReadText(archive.SelectItem(L"Setup/UninstallRootDirFileList"), L"File"));
    CXMLArchiveItem fileList = archive.SelectItem(L"Setup/FileList");
    fileCount_ = ReadInt(fileList, L"FileCount", 200);
    fileListPath_ = base::JoinPath(projectFolder, ReadText(fileList, L"File"));

    // Only an existing list file is read; otherwise rootDirList_ keeps whatever an earlier load
    // put in it.
    if (base::IsExistingFile(rootDirListPath_)) rootDirList_.LoadFromFile(rootDirListPath_.c_str());

    CXMLArchiveItem appPath = archive.SelectItem(L"Setup/RegAppPath");
    regRoot_ = MapRegRootName(ReadText(appPath, L"HKEY", L"HKEY_LOCAL_MACHINE"));
    regSubKey_ = ReadText(appPath, L"SubKey");
    regValue_ = ReadText(appPath, L"Value");
    mainApp_ = ReadText(archive.SelectItem(L"Setup/Application"), L"MainApp");

    ReadClosePrograms(archive);
    ReadRundlls(archive, is64BitSystem);
    ReadUninstPrograms(archive);
    // TRUE even when sections are missing or items were skipped; only an unusable project path or
    // a failed open gives FALSE.
    return TRUE;
}

void CSetupConfig::ReadClosePrograms(const CXMLArchive& archive) {
    closePrograms_.clear();
    CXMLArchiveItemList list = archive.SelectList(L"Setup/CloseAllPrograms/Program");
    for (int i = 0; i < list.Count(); ++i) {
        CXMLArchiveItem item = list.Item(i);
        SetupCloseProgram record{};
        // A WindowClass of 196 or more characters drops the item entirely; a missing one reads as
        // empty and is kept.
        if (!ReadField(item, L"WindowClass", record.windowClass, kWindowClassChars)) continue;
        record.message = MapMessageName(ReadText(item, L"Message", L"WM_CLOSE"));
        record.wParam = ReadInt(item, L"WPARAM", 360);
        record.lParam = ReadInt(item, L"LPARAM", 360);
        record.timeout = ReadInt(item, L"Timeout", 2000);
        closePrograms_.push_back(record);
    }
}

void CSetupConfig::ReadRundlls(const CXMLArchive& archive, BOOL is64BitSystem) {
    rundlls_.clear();
    const wchar_t* bitness = is64BitSystem ? L"64" : L"32";
    CXMLArchiveItemList list = archive.SelectList(L"Setup/RundllUnRegisterOnUnInst/Item");
    for (int i = 0; i < list.Count(); ++i) {
        CXMLArchiveItem item = list.Item(i);
        std::wstring system;
        // An item without System, or with text other than exactly "64" or "32" matching this
        // system, is skipped: a "32" item is left out on a 64-bit system.
        if (!item.GetString(L"System", system) || system != bitness) continue;
        SetupRundll record{};
        if (!ReadField(item, L"FileName", record.fileName, kFieldChars) ||
            !ReadField(item, L"Entry", record.entry, kFieldChars) ||
            !ReadField(item, L"Cmdline", record.cmdline, kFieldChars))
            continue;
        record.waitTime = ReadInt(item, L"WaitTime", 0);
        rundlls_.push_back(record);
    }
}

void CSetupConfig::ReadUninstPrograms(const CXMLArchive& archive) {
    uninstPrograms_.clear();
    CXMLArchiveItemList list = archive.SelectList(L"Setup/CallProgramOnUninst/Program");
    for (int i = 0; i < list.Count(); ++i) {
        CXMLArchiveItem item = list.Item(i);
        SetupProgram record{};
        // Any of the six texts at 260 characters or more drops the program; missing ones read as
        // empty and fit.
        if (!ReadField(item, L"FileName", record.fileName, kFieldChars) ||
            !ReadField(item, L"Type", record.type, kFieldChars) ||
            !ReadField(item, L"FuncName", record.funcName, kFieldChars) ||
            !ReadField(item, L"Para", record.para, kFieldChars) ||
            !ReadField(item, L"Cmdline", record.cmdline, kFieldChars) ||
            !ReadField(item, L"SignType", record.signType, kFieldChars))
            continue;
        record.waitTime = ReadInt(item, L"WaitTime", 0);
        record.sync = ReadInt(item, L"Sync", 1);
        uninstPrograms_.push_back(record);
    }
}

// size counts wchar_t slots including the terminator, so "abc" needs 4. The buffer is emptied
// first, so an overlong value leaves an empty string with FALSE.
BOOL CSetupConfig::CopyOut(const std::wstring& value, wchar_t* buffer, int size) {
    if (!buffer || size <= 0) return FALSE;
    buffer[0] = L'\0';
    if (value.size() >= static_cast<size_t>(size)) return FALSE;
    wcscpy(buffer, value.c_str());
    return TRUE;
}

BOOL CSetupConfig::GetCloseProgram(int index, SetupCloseProgram* record) {
    return CopyRecord(closePrograms_, index, record);
}
BOOL CSetupConfig::GetInstProgram(int index, SetupProgram* record) { return CopyRecord(instPrograms_, index, record); }
BOOL CSetupConfig::GetUninstProgram(int index, SetupProgram* record) {
    return CopyRecord(uninstPrograms_, index, record);
}

BOOL CSetupConfig::GetCheckFile(int index, wchar_t* buffer, int size) {
    // Out of range gives FALSE and an empty buffer, the same as CopyOut leaves on failure.
    if (index < 0 || static_cast<size_t>(index) >= checkFiles_.size()) {
        if (buffer && size > 0) buffer[0] = L'\0';
        return FALSE;
    }
    return CopyOut(checkFiles_[static_cast<size_t>(index)], buffer, size);
}
