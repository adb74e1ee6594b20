/*
 * Writes a file only into a plain folder reached by its own name, and only when the file itself is
 * no link, no folder and has one hard link. CheckedFolder, or MakeCheckedFolder after creating the
 * folder, answers the folder's final path. OpenCheckedFile joins a name onto that path and keeps
 * the handle only when the opened file's final path equals it. RewriteWholeFile and ReadWholeFile
 * work on that handle, and WriteCheckedFile chains the steps.
 */
#include "engine/SafeWrite.h"

#include <vector>

#include "base/Path.h"
#include "base/SmartLogger.h"
#include "engine/PathSafety.h"

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

std::wstring CheckedFolder(const std::wstring& folder) {
    if (folder.empty()) return std::wstring();
    std::wstring named = NormalizePath(folder);
    // Opened as itself: a junction or link in its place is seen as one.
    base::UniqueFile handle(::CreateFileW(
        ExtendedPath(named).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!handle || !::GetFileInformationByHandle(handle.Get(), &info)) {
        WriteLog(L"folder %s cannot be opened, error = %d: nothing written in it", named.c_str(),
                 static_cast<int>(::GetLastError()));
        return std::wstring();
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WriteLog(L"folder %s is a link, nothing written in it", named.c_str());
        return std::wstring();
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        WriteLog(L"%s is not a plain folder: nothing written in it", named.c_str());
        return std::wstring();
    }
    // It must be the entry of its folder (or of the installation directory as judged) that its
    // name says; an alias on the way to that folder (a mapped drive, a moved profile) is no link.
    std::wstring reached = FinalPathOf(handle.Get());
    std::wstring meant = MeantFinalPath(named, MeantFolder::kOwnFolder);
    if (reached.empty() || !SamePath(reached, meant)) {
        WriteLog(L"folder %s leads to %s: a link, nothing written in it", named.c_str(),
                 reached.empty() ? L"an unknown place" : reached.c_str());
        return std::wstring();
    }
    // The final path is answered rather than the name given, so OpenCheckedFile can compare a
    // file's final path against a path built on it.
    return reached;
}

std::wstring MakeCheckedFolder(const std::wstring& checkedParent, const std::wstring& name) {
    if (checkedParent.empty() || name.empty()) return std::wstring();
    std::wstring path = base::JoinPath(checkedParent, name);
    // An existing folder is accepted here; CheckedFolder then refuses it if it is a link or no
    // folder.
    if (!::CreateDirectoryW(ExtendedPath(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        WriteLog(L"folder %s cannot be made, error = %d", path.c_str(), static_cast<int>(::GetLastError()));
        return std::wstring();
    }
    return CheckedFolder(path);
}

base::UniqueFile OpenCheckedFile(const std::wstring& checkedFolder, const std::wstring& name) {
    if (checkedFolder.empty() || name.empty()) return base::UniqueFile();
    std::wstring path = base::JoinPath(checkedFolder, name);
    std::wstring extended = ExtendedPath(path);
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    // A link is opened as the link where the system can (Wine opens its target: the final path
    // below tells).
    base::UniqueFile file(::CreateFileW(extended.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Only a missing file is created; CREATE_NEW fails rather than open something that appeared
    // under the name meanwhile. Any other error of the first open is final.
    if (!file && ::GetLastError() == ERROR_FILE_NOT_FOUND)
        file.Reset(::CreateFileW(extended.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        WriteLog(L"%s cannot be opened, error = %d: not written", path.c_str(), static_cast<int>(::GetLastError()));
        return base::UniqueFile();
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(file.Get(), &info)) {
        WriteLog(L"%s cannot be examined, error = %d: not written", path.c_str(), static_cast<int>(::GetLastError()));
        return base::UniqueFile();
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        WriteLog(L"%s is a link: not written", path.c_str());
        return base::UniqueFile();
    }
    std::wstring reached = FinalPathOf(file.Get());
    // path is built on the checked folder's final path, so any difference, such as a link Wine
    // followed, shows here.
    if (!SamePath(reached, path)) {
        WriteLog(L"%s is a link to %s: not written", path.c_str(),
                 reached.empty() ? L"an unknown place" : reached.c_str());
        return base::UniqueFile();
    }
    // A second hard link would let the write change a file that also lives under another name.
    if (info.nNumberOfLinks > 1) {
        WriteLog(L"%s has %lu hard links: not written", path.c_str(), info.nNumberOfLinks);
        return base::UniqueFile();
    }
    return file;
}

bool ReadWholeFile(HANDLE file, std::string& bytes, DWORD maxBytes) {
    bytes.clear();
    LARGE_INTEGER size = {}, start = {};
    // A file larger than maxBytes answers false with nothing read; the size compares as 64 bits,
    // so one above 4 GiB is refused too. An empty file answers true with empty bytes.
    if (!::GetFileSizeEx(file, &size) || size.QuadPart > maxBytes ||
        !::SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file, &bytes[done], static_cast<DWORD>(bytes.size()) - done, &read, nullptr)) return false;
        // A zero read means the file ended early; bytes are trimmed to what was read and the
        // answer stays true.
        if (read == 0) break;
        done += read;
    }
    bytes.resize(done);
    return true;
}

bool RewriteWholeFile(HANDLE file, const std::string& bytes) {
    LARGE_INTEGER start = {};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    DWORD done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size()) - done, &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    // Cuts off what the old content had beyond the new: 100 old bytes rewritten with 40 leave a
    // 40-byte file.
    return ::SetEndOfFile(file) != FALSE;
}

bool WriteCheckedFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) {
    std::wstring checked = CheckedFolder(folder);
    if (checked.empty()) return false;
    base::UniqueFile file = OpenCheckedFile(checked, name);
    if (!file) return false;
    // The error logged is the one left by the failing seek, write or truncation.
    if (RewriteWholeFile(file.Get(), bytes)) return true;
    WriteLog(L"%s could not be written, error = %d", base::JoinPath(checked, name).c_str(),
             static_cast<int>(::GetLastError()));
    return false;
}
