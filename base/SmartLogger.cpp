#include "base/SmartLogger.h"

#include <shlobj.h>
#include <windows.h>
#include <winternl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Module.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/UserProfile.h"

namespace {

// Built before and destroyed after every other static object, so their constructors and
// destructors may log.
CSmartLogger gLogger __attribute__((init_priority(101)));

std::wstring TimeStamp() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t text[32];
    _snwprintf(text, 31, L"%04d-%02d-%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
    text[31] = L'\0';
    return text;
}

// Converts to the multibyte code page of the process locale ("chs": 936). A character that the
// code page cannot represent becomes '?', so the rest of the line survives.
std::string ToLocaleBytes(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    char mb[MB_LEN_MAX];
    for (wchar_t ch : text) {
        int n = wctomb(mb, ch);
        if (n <= 0)
            bytes += '?';
        else
            bytes.append(mb, static_cast<size_t>(n));
    }
    return bytes;
}

// The bytes a text-mode stream writes: every LF reaches the disk as CR LF.
void AppendTextMode(std::string& out, const std::string& bytes) {
    for (char ch : bytes) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
}

bool SamePathText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr LONG kStatusNameNotFound = static_cast<LONG>(0xC0000034L);
constexpr LONG kStatusNameCollision = static_cast<LONG>(0xC0000035L);
constexpr LONG kStatusFileIsADirectory = static_cast<LONG>(0xC00000BAL);

// The log's folder, held while a name in it is opened: without delete sharing it can be neither
// renamed nor replaced in between. A file of that name is no folder (ERROR_DIRECTORY).
base::UniqueFile HoldFolder(const std::wstring& folder) {
    base::UniqueFile held(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (held &&
        (!::GetFileInformationByHandle(held.Get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
        held.Reset();
        ::SetLastError(ERROR_DIRECTORY);
    }
    return held;
}

// Opens or makes (disposition) one name in the held folder as a file or, with FILE_DIRECTORY_FILE in
// options, as a folder, never following a link at the name where the system can. Answers the
// system's status.
LONG OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, base::UniqueFile& opened) {
    if (name.empty()) return kStatusNameNotFound;
    return base::NtCreateByName(folder, name, access | FILE_READ_ATTRIBUTES, FILE_ATTRIBUTE_NORMAL, share, disposition,
                                options | FILE_OPEN_REPARSE_POINT, nullptr, opened);
}

// The file at name in the held folder (whose final path is place), when it is a file of its own
// there: not a link, not a folder, not another name of some file, and at that very name in the
// folder by its final path (where a system opens a link as its target, only that tells). A missing
// file is made when create is set. refusal receives why not, for the log.
base::UniqueFile OpenOwnFile(HANDLE folder, const std::wstring& place, const std::wstring& name, ACCESS_MASK access,
                             ULONG share, bool create, const wchar_t*& refusal) {
    base::UniqueFile file;
    LONG status = kStatusNameNotFound;
    // Made new only: an open that found nothing and a make that found something (another process's
    // log of a moment ago, or a link that leads nowhere) are tried again a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = OpenInFolder(folder, name, access, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE, file);
        if (status != kStatusNameNotFound || !create) break;
        status = OpenInFolder(folder, name, access, share, FILE_CREATE, FILE_NON_DIRECTORY_FILE, file);
        if (status != kStatusNameCollision) break;
    }
    if (status < 0) {
        refusal = status == kStatusFileIsADirectory ? L"a folder"
                  : status == kStatusNameCollision  ? L"an entry that can be neither opened nor made"
                  : status == kStatusNameNotFound   ? L"missing"
                                                    : L"an entry that cannot be opened";
        return base::UniqueFile();
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(file.Get(), &info))
        refusal = L"an entry that cannot be read";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal = L"a link";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        refusal = L"a folder";
    else if (info.nNumberOfLinks > 1)
        refusal = L"another name of a file";
    else if (!SamePathText(base::FinalPathOfHandle(file.Get()), base::JoinPath(place, name)))
        refusal = L"a link to another place";
    else
        return file;
    return base::UniqueFile();
}

// Deletes the log at name when it is larger than the limit: the file judged is the file measured
// and the file deleted, through one handle. Opened without sharing, so a log somebody holds is kept.
void DropOversized(HANDLE folder, const std::wstring& place, const std::wstring& name) {
    const wchar_t* refusal = nullptr;
    base::UniqueFile file = OpenOwnFile(folder, place, name, DELETE, 0, false, refusal);
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.Get(), &size)) return;  // unreadable: counts as 0, kept
    if (static_cast<unsigned long long>(size.QuadPart) <= CSmartLogger::kMaxFileSize) return;
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof(disposition));
}

// The names tried when the log's own name is refused: "ziver_uninst.1.log" to "ziver_uninst.9.log",
// then one no earlier process used, after this process and the time.
constexpr int kNumberedFallbacks = 9;

std::wstring FallbackName(const std::wstring& name, int index) {
    size_t dot = name.rfind(L'.');
    std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    wchar_t tag[48];
    if (index <= kNumberedFallbacks)
        _snwprintf(tag, 47, L".%d", index);
    else
        _snwprintf(tag, 47, L".%lu-%llx", ::GetCurrentProcessId(), ::GetTickCount64());
    tag[47] = L'\0';
    return stem + tag + extension;
}

// The user's temporary folder where it really is, held from its nearest existing folder. What is
// missing of it is made only when that folder is the user's own profile or lies inside it: each
// folder from the held one above it, never through a link, and it must be where it was meant to be.
// Empty when it cannot be reached so; where it would lie, unmade, when that is outside the profile.
std::wstring ReachTempFolder(const std::wstring& named, const std::wstring& profile) {
    wchar_t full[MAX_PATH + 1] = {};
    DWORD length = ::GetFullPathNameW(named.c_str(), MAX_PATH + 1, full, nullptr);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    std::wstring path(full, length);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    std::vector<std::wstring> missing;  // deepest first
    base::UniqueFile folder;
    for (std::wstring at = path; !at.empty() && !folder; at = base::ParentPath(at)) {
        folder = HoldFolder(at);
        DWORD error = ::GetLastError();
        if (folder) break;
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return std::wstring();
        missing.push_back(base::PathFileName(at));
    }
    std::wstring place = folder ? base::FinalPathOfHandle(folder.Get()) : std::wstring();
    if (missing.empty() || place.empty()) return place;
    if (!SamePathText(place, profile) && !base::IsStrictlyInside(place, profile)) {
        for (auto name = missing.rbegin(); name != missing.rend(); ++name) place = base::JoinPath(place, *name);
        return place;
    }
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        base::UniqueFile made;
        if (OpenInFolder(folder.Get(), *name, FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                         FILE_DIRECTORY_FILE, made) < 0)
            return std::wstring();
        BY_HANDLE_FILE_INFORMATION info = {};
        std::wstring meant = base::JoinPath(place, *name);
        if (!::GetFileInformationByHandle(made.Get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !SamePathText(base::FinalPathOfHandle(made.Get()), meant))
            return std::wstring();
        folder = std::move(made);
        place = meant;
    }
    return place;
}

// The folder of the process's log: the user's temporary folder, where it really lies inside the
// user's own profile. A temporary folder named anywhere else (a system folder, another user's) is
// not written to by the elevated process: the Windows directory's Temp is used, and why tells why.
std::wstring LogFolder(std::wstring& why) {
    std::wstring reason;
    std::wstring profile = base::OwnProfileFolder(&reason);
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    std::wstring named = length > 0 && length <= MAX_PATH ? std::wstring(temp, length) : std::wstring();
    std::wstring place = named.empty() ? std::wstring() : ReachTempFolder(named, profile);
    if (!profile.empty() && base::IsStrictlyInside(place, profile)) return place;
    if (profile.empty())
        why = reason;
    else if (place.empty())
        why = L"the user's temporary folder " + named + L" cannot be opened";
    else
        why = L"the user's temporary folder " + place + L" is not in this user's profile " + profile;
    wchar_t windows[MAX_PATH] = {};
    UINT windowsLength = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    std::wstring systemTemp =
        base::JoinPath(std::wstring(windows, windowsLength < MAX_PATH ? windowsLength : 0), L"Temp");
    base::UniqueFile folder(::CreateFileW(systemTemp.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring systemPlace = folder ? base::FinalPathOfHandle(folder.Get()) : std::wstring();
    return systemPlace.empty() ? systemTemp : systemPlace;
}

}  // namespace

CSmartLogger& Logger() { return gLogger; }

void CSmartLogger::SetLogFile(const wchar_t* path, const wchar_t* folderPlace) {
    _BaseModule::CAutoLocker guard(&lock_);
    file_.Reset();
    path_ = path ? path : L"";
    place_ = folderPlace ? folderPlace : L"";
    opened_.clear();
    note_.clear();
    if (path_.empty()) return;
    base::UniqueFile folder = HoldFolder(base::ParentPath(path_));
    if (!folder) return;  // made, and taken where it is then, by the first line
    std::wstring place = base::FinalPathOfHandle(folder.Get());
    if (place_.empty()) place_ = place;
    if (!place.empty() && SamePathText(place, place_)) DropOversized(folder.Get(), place_, base::PathFileName(path_));
}

int CSmartLogger::AppendLine(const wchar_t* text) {
    _BaseModule::CAutoLocker guard(&lock_);
    std::wstring line = TimeStamp();
    line += text ? text : L"";
    if (text && *text && line.back() != L'\n') line += L'\n';
    pending_.push_back(std::move(line));
    if (pending_.size() > 100) Flush();
    return static_cast<int>(pending_.size());
}

bool CSmartLogger::StillAtPath() const {
    // Deleted while open: marked delete-pending, or already unlinked from its name.
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file_.Get(), FileStandardInfo, &standard, sizeof(standard))) return false;
    if (standard.DeletePending || standard.NumberOfLinks == 0) return false;
    // Moved or renamed: nothing at the path any more.
    return base::PathExists(opened_);
}

bool CSmartLogger::Open() {
    std::wstring directory = base::ParentPath(path_), name = base::PathFileName(path_);
    if (directory.empty() || name.empty()) return false;
    if (!base::IsExistingDirectory(directory)) ::SHCreateDirectoryExW(nullptr, directory.c_str(), nullptr);
    base::UniqueFile folder = HoldFolder(directory);
    if (!folder) return false;
    std::wstring place = base::FinalPathOfHandle(folder.Get());
    if (place_.empty()) place_ = place;
    if (place.empty() || !SamePathText(place, place_)) return false;  // the folder leads elsewhere by now
    // Append-only access: every write lands at the end, after what other processes appended.
    const ACCESS_MASK kAppend = FILE_APPEND_DATA;
    const wchar_t* refusal = L"no file of its own";
    file_ = OpenOwnFile(folder.Get(), place, name, kAppend, kShareAll, true, refusal);
    std::wstring used = name;
    for (int index = 1; !file_ && index <= kNumberedFallbacks + 1; ++index) {
        used = FallbackName(name, index);
        DropOversized(folder.Get(), place, used);
        const wchar_t* ignored = nullptr;
        file_ = OpenOwnFile(folder.Get(), place, used, kAppend, kShareAll, true, ignored);
    }
    if (!file_) return false;
    opened_ = base::JoinPath(place, used);
    if (used != name)
        note_ = TimeStamp() + L"the log " + base::JoinPath(place, name) + L" is " + refusal +
                L": this process logs to " + opened_ + L"\n";
    return true;
}

bool CSmartLogger::WriteBytes(const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

int CSmartLogger::Flush() {
    _BaseModule::CAutoLocker guard(&lock_);
    if (path_.empty()) return 0;  // kept until the path is known

    // A file deleted or moved by someone else is left to them; the line goes to a new one.
    if (file_ && !StillAtPath()) file_.Reset();
    int result = 0;
    if (file_ || Open()) {
        result = 1;
        std::string bytes;
        if (headerPending_) {
            AppendTextMode(bytes,
                           "\r\n================== Start Log:" + ToLocaleBytes(TimeStamp()) + " ==================\n");
            headerPending_ = 0;
        }
        if (!note_.empty()) AppendTextMode(bytes, ToLocaleBytes(note_));
        note_.clear();
        for (const std::wstring& line : pending_) AppendTextMode(bytes, ToLocaleBytes(line));
        // A handle that went bad since the check gets one fresh open.
        if (!WriteBytes(bytes)) {
            file_.Reset();
            if (Open()) WriteBytes(bytes);
        }
    }
    pending_.clear();
    return result;
}

void CSmartLogger::CloseFile() {
    _BaseModule::CAutoLocker guard(&lock_);
    file_.Reset();
}

void CSmartLogger::ClearLines() {
    _BaseModule::CAutoLocker guard(&lock_);
    pending_.clear();
}

bool FormatLogMessage(wchar_t (&buffer)[512], const wchar_t* format, va_list args) {
    if (!format) return false;
    // msvcrt's bounded formatter answers -1 when the output does not fit 511 characters and leaves
    // no terminator when it fills them exactly.
    int written = _vsnwprintf(buffer, 511, format, args);
    if (written < 0 || written > 511) return false;
    buffer[written] = L'\0';
    return true;
}

void WriteLog(const wchar_t* format, ...) {
    wchar_t message[512];
    va_list args;
    va_start(args, format);
    bool formatted = FormatLogMessage(message, format, args);
    va_end(args);
    if (!formatted) return;
    gLogger.AppendLine(message);
    // Flush discards what it wrote by itself. Clearing again afterwards, outside its lock, would
    // drop a line another thread queued in between.
    gLogger.Flush();
}

void SetUpLogFile() {
    std::wstring why;
    std::wstring folder = LogFolder(why);
    Logger().SetLogFile(base::JoinPath(folder, kLogFileName).c_str(), folder.c_str());
    // The header goes out now, so that a run that ends before its first line still leaves its log.
    if (why.empty())
        Logger().Flush();
    else
        WriteLog(L"the log is in %s: %s", folder.c_str(), why.c_str());
}
