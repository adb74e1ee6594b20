#include "engine/FileRemoval.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdarg>
#include <cstdio>

#include "base/SmartLogger.h"
#include "config/ResourceUnpack.h"
#include "engine/DirectoryWalk.h"
#include "engine/PathSafety.h"

using engine::ForEachEntry;
using engine::IsDirectory;
using engine::JoinPath;

namespace {

constexpr size_t kMaxDirectoryLength = 260;

BOOL ScheduleWithMoveFileEx(const wchar_t* path) {
    return ::MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }
bool Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }
bool IsUsableDirectoryPath(const wchar_t* directory) {
    return directory && *directory && wcslen(directory) < kMaxDirectoryLength;
}

// A junction or directory symbolic link goes as a link: its target is never entered.
bool IsDirectoryLink(DWORD attributes) { return IsDirectory(attributes) && IsReparsePoint(attributes); }

bool ContainsDirectoryLink(const std::wstring& directory) {
    bool found = false;
    ForEachEntry(directory, L"*", [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        if (found || !IsDirectory(data.dwFileAttributes)) return;
        found = IsReparsePoint(data.dwFileAttributes) || ContainsDirectoryLink(path);
    });
    return found;
}

void RemoveDirectoryLink(const std::wstring& path) {
    if (::RemoveDirectoryW(path.c_str()))
        WriteLog(L"removed link %s, its target is kept", path.c_str());
}

// A walk has usually emptied the directory already. Otherwise the shell deletes the whole tree,
// unless it still holds a link the shell could follow.
void DeleteDirectoryItself(const std::wstring& directory) {
    if (IsReparsePoint(Attributes(directory)))
        RemoveDirectoryLink(directory);
    else if (!::RemoveDirectoryW(directory.c_str()) && !ContainsDirectoryLink(directory))
        ShellDelete(directory.c_str());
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

std::wstring HoldingFolder(const std::wstring& path) {
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (towupper(path[0]) == towupper(windows[0])) {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        return temp;
    }
    wchar_t folder[16];
    _snwprintf(folder, 15, L"%c:\\.temp", path[0]);
    folder[15] = L'\0';
    if (!Exists(folder)) {
        ::SHCreateDirectoryExW(nullptr, folder, nullptr);
        ::SetFileAttributesW(folder, FILE_ATTRIBUTE_HIDDEN);
    }
    return folder;
}

// Restart registration with the batch as the fallback. lineFormat takes the path (ANSI).
void RegisterOrBatch(const std::wstring& path, CRunOnceBatch& batch, const char* lineFormat) {
    if (gScheduleDeleteAtRestart(path.c_str())) {
        WriteLog(L"write %s to pending success", path.c_str());
    } else {
        batch.Write(lineFormat, ToAnsi(path).c_str());
        WriteLog(L"write to runonce bat: %s", path.c_str());
    }
}

void RecordRunOnce(const CRunOnceBatch& batch) {
    const std::string& path = batch.Path();
    std::string name = path.substr(path.find_last_of('\\') + 1);
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    base::UniqueRegKey owner(key);
    ::RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size()));
}

}  // namespace

RestartDeletion gScheduleDeleteAtRestart = &ScheduleWithMoveFileEx;

int DeleteFileOrSchedule(const wchar_t* path) {
    if (::DeleteFileW(path)) return 1;
    if (!Exists(path)) return 1;
    ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (::DeleteFileW(path)) return 1;
    WriteLog(L"delete %s failed, error=%d", path, static_cast<int>(::GetLastError()));
    gScheduleDeleteAtRestart(path);
    return 0;
}

bool TryRemoveNow(const wchar_t* path) {
    if (::DeleteFileW(path) || !Exists(path)) return true;
    ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (::DeleteFileW(path)) return true;
    return IsDirectory(Attributes(path)) && ::RemoveDirectoryW(path);
}

void ShellDelete(const wchar_t* path) {
    if (!path) return;
    std::vector<wchar_t> from(4096, L'\0');  // the list ends in two NULs
    wcsncpy(from.data(), path, from.size() - 2);
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    ::SHFileOperationW(&operation);
}

bool DeletePathNow(const wchar_t* path, LeftoverList& leftovers) {
    if (IsDirectory(Attributes(path))) {
        DeleteDirectoryItself(path);
    } else {
        bool deleted = ::DeleteFileW(path);
        if (!deleted && ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) deleted = ::DeleteFileW(path);
        if (deleted) WriteLog(L"DeleteFile:%s suceesss", path);
    }
    if (!Exists(path)) return true;
    leftovers.push_back(path);
    return false;
}

bool DeleteTreeCollecting(const wchar_t* directory, LeftoverList& leftovers, const FileCallback& onFile) {
    if (!IsUsableDirectoryPath(directory)) return false;
    if (!IsReparsePoint(Attributes(directory))) {
        ForEachEntry(directory, L"*", [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
            if (IsDirectory(data.dwFileAttributes)) {
                DeleteTreeCollecting(path.c_str(), leftovers, onFile);
            } else {
                DeletePathNow(path.c_str(), leftovers);
                if (onFile) onFile();
            }
        });
    }
    DeletePathNow(directory, leftovers);
    return true;
}

int DeleteDirectoryTree(const wchar_t* directory) {
    if (!IsUsableDirectoryPath(directory)) return 0;
    DWORD attributes = Attributes(directory);
    if (IsDirectoryLink(attributes)) {
        RemoveDirectoryLink(directory);
        return 1;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(directory, attributes & ~FILE_ATTRIBUTE_READONLY);
    ForEachEntry(directory, L"*", [](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        if (IsDirectory(data.dwFileAttributes))
            DeleteDirectoryTree(path.c_str());
        else
            DeleteFileOrSchedule(path.c_str());
    });
    DeleteDirectoryItself(directory);
    return 1;
}

int DeleteFilesByExtension(const wchar_t* directory, const wchar_t* extension) {
    if (!directory || !*directory || !extension || !*extension || wcslen(directory) >= kMaxDirectoryLength) return 0;
    ForEachEntry(directory, L"*.*", [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        if (IsDirectory(data.dwFileAttributes)) {
            if (!IsReparsePoint(data.dwFileAttributes)) DeleteFilesByExtension(path.c_str(), extension);
            return;
        }
        const wchar_t* dot = wcsrchr(data.cFileName, L'.');
        if (!dot || _wcsicmp(dot, extension) != 0) return;
        if (::DeleteFileW(path.c_str()) || !Exists(path)) return;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (::DeleteFileW(path.c_str())) return;
        std::wstring moved;
        std::wstring registered = MoveToTemp(path.c_str(), moved) ? moved : path;
        gScheduleDeleteAtRestart(registered.c_str());
        WriteLog(L"delete file:%s by pending:%s", path.c_str(), registered.c_str());
    });
    return 1;
}

void DeleteFilesListedInRegistry(const wchar_t* installDir, const wchar_t* subKey, LeftoverList& leftovers) {
    if (!installDir || !IsDirectory(Attributes(installDir))) return;
    std::wstring reason;
    if (IsDangerousInstallDir(installDir, &reason)) {
        WriteLog(L"installation directory %s is %s: files listed in %s are kept", installDir, reason.c_str(), subKey);
        return;
    }
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return;
    base::UniqueRegKey owner(key);
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        if (::RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::wstring path;
        if (!ResolveBelow(installDir, name, path) || path.size() >= kMaxDirectoryLength) {
            WriteLog(L"file list entry %s is not a path below %s, skipped", name, installDir);
            continue;
        }
        DWORD attributes = Attributes(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (IsDirectory(attributes))
            DeleteTreeCollecting(path.c_str(), leftovers, nullptr);
        else
            DeletePathNow(path.c_str(), leftovers);
    }
}

bool MoveToTemp(const wchar_t* path, std::wstring& newPath) {
    if (!path || !*path || !Exists(path)) return false;
    // A link is removed where it is: moving it can carry its target along (Wine renames the
    // target of a directory link), and a moved link's restart deletion must not meet user data.
    if (IsReparsePoint(Attributes(path))) {
        WriteLog(L"%s is a link: not moved", path);
        return false;
    }
    std::wstring folder = HoldingFolder(path);
    std::wstring target;
    if (folder.size() <= kMaxDirectoryLength) {
        for (int attempt = 0; attempt < 10 && target.empty(); ++attempt) {
            std::wstring candidate = JoinPath(folder, FormatGuidName().c_str());
            if (!Exists(candidate)) target = candidate;
        }
    }
    if (!::MoveFileW(path, target.c_str())) {
        WriteLog(L"move %s to %s, failed, error=%d", path, target.c_str(), static_cast<int>(::GetLastError()));
        return false;
    }
    if (Exists(path)) {
        DeleteFileOrSchedule(target.c_str());
        return false;
    }
    newPath = target;
    return true;
}

int ScheduleLeftovers(LeftoverList& leftovers, const wchar_t* installDir) {
    if (!installDir) return 0;
    CRunOnceBatch batch;
    LeftoverList directories;
    for (const std::wstring& path : leftovers) {
        if (IsDirectory(Attributes(path))) {
            directories.push_back(path);
            continue;
        }
        std::wstring moved;
        if (MoveToTemp(path.c_str(), moved)) {
            WriteLog(L"cut %s to %s success", path.c_str(), moved.c_str());
            RegisterOrBatch(moved, batch, "del /q \"%s\" \r\n");
        } else {
            WriteLog(L"cut %s to temp failed, delete by pending", path.c_str());
            DeleteFileOrSchedule(path.c_str());
        }
    }
    leftovers.clear();

    for (const std::wstring& path : directories) {
        if (TryRemoveNow(path.c_str())) continue;
        std::wstring moved;
        if (MoveToTemp(path.c_str(), moved)) {
            WriteLog(L"cut %s to %s success", path.c_str(), moved.c_str());
            RegisterOrBatch(moved, batch, "rd /s /q \"%s\" \r\n");
        } else {
            WriteLog(L"cut %s to temp failed,delete by pending", path.c_str());
            DeleteFileOrSchedule(path.c_str());
        }
    }

    wchar_t holding[16];
    _snwprintf(holding, 15, L"%c:\\.temp", installDir[0]);
    holding[15] = L'\0';
    RegisterOrBatch(holding, batch, "rd /q \"%s\" \r\n");

    if (batch.Exists()) {
        batch.Write("del /q \"%s\" \r\n", batch.Path().c_str());
        WriteLog(L"write to runonce bat: %S", batch.Path().c_str());
        RecordRunOnce(batch);
        WriteLog(L"write runonce bat to registry");
    }
    ::RemoveDirectoryW(installDir);
    return 1;
}

void RemoveLegacyUninstaller() {
    // The earlier edition was a 32-bit program: its folder is below the 32-bit Program Files.
    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, programFiles))) return;
    std::wstring vendor = JoinPath(programFiles, L"Kelvarra");
    std::wstring edition = JoinPath(vendor, L"Kelvarrabizhi");
    std::wstring uninstaller = JoinPath(edition, L"Uninstall.exe");
    if (Exists(uninstaller)) ::DeleteFileW(uninstaller.c_str());
    if (IsDirectory(Attributes(edition))) ::RemoveDirectoryW(edition.c_str());
    if (IsDirectory(Attributes(vendor))) ::RemoveDirectoryW(vendor.c_str());
}

int CRunOnceBatch::Write(const char* format, ...) {
    if (!file_) {
        char temp[MAX_PATH + 1] = {};
        DWORD length = ::GetTempPathA(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH) return 0;
        char name[MAX_PATH] = {};
        if (!::GetTempFileNameA(temp, "olvane", 0, name)) return 0;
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
