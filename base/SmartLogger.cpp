#include "base/SmartLogger.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/Owners.h"
#include "base/Path.h"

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

}  // namespace

CSmartLogger& Logger() { return gLogger; }

void CSmartLogger::SetLogFile(const wchar_t* path) {
    _BaseModule::CAutoLocker guard(&lock_);
    file_.Reset();
    path_ = path ? path : L"";
    if (path_.empty()) return;
    LARGE_INTEGER size{};
    {
        base::UniqueFile file(::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !::GetFileSizeEx(file.Get(), &size)) return;  // unreadable: counts as 0, kept
    }
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxFileSize) ::DeleteFileW(path_.c_str());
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
    return base::PathExists(path_);
}

bool CSmartLogger::Open() {
    std::wstring directory = base::ParentPath(path_);
    if (!directory.empty() && !base::IsExistingDirectory(directory))
        ::SHCreateDirectoryExW(nullptr, directory.c_str(), nullptr);
    if (!directory.empty() && !base::IsExistingDirectory(directory)) return false;
    // Append-only access: every write lands at the end, after what other processes appended.
    file_.Reset(::CreateFileW(path_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // The folder is the user's: a log put there as a link, or as another name of some file, would
    // have the elevated process append to whatever it names. Such a log is not written.
    BY_HANDLE_FILE_INFORMATION info = {};
    if (file_ && (!::GetFileInformationByHandle(file_.Get(), &info) ||
                  (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1))
        file_.Reset();
    return static_cast<bool>(file_);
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
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    Logger().SetLogFile((std::wstring(temp) + kLogFileName).c_str());
    // The header goes out now, so that a run that ends before its first line still leaves its log.
    Logger().Flush();
}
