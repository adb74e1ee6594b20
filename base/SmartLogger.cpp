#include "base/SmartLogger.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/Owners.h"

namespace {

// Built before and destroyed after every other static object, so their constructors and
// destructors may log.
CSmartLogger gLogger __attribute__((init_priority(101)));

std::wstring TimeStamp() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t text[32];
    _snwprintf(text, 31, L"%04d-%02d-%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond);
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

bool DirectoryExists(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

CSmartLogger& Logger() { return gLogger; }

void CSmartLogger::SetLogFile(const wchar_t* path) {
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

int CSmartLogger::Flush() {
    _BaseModule::CAutoLocker guard(&lock_);
    if (path_.empty()) return 0;  // kept until the path is known

    int result = 0;
    size_t slash = path_.find_last_of(L"\\/");
    std::wstring directory = slash == std::wstring::npos ? std::wstring() : path_.substr(0, slash);
    if (!directory.empty() && !DirectoryExists(directory))
        ::SHCreateDirectoryExW(nullptr, directory.c_str(), nullptr);
    if (directory.empty() || DirectoryExists(directory)) {
        std::wstring stamp = TimeStamp();
        // Text mode: every LF reaches the disk as CR LF.
        std::unique_ptr<FILE, FileCloser> file(_wfopen(path_.c_str(), L"at"));
        if (file) {
            result = 1;
            if (headerPending_) {
                std::string header = "\r\n================== Start Log:" + ToLocaleBytes(stamp) +
                                     " ==================\n";
                fputs(header.c_str(), file.get());
                headerPending_ = 0;
            }
            for (const std::wstring& line : pending_) {
                std::string bytes = ToLocaleBytes(line);
                fwrite(bytes.data(), 1, bytes.size(), file.get());
            }
            fflush(file.get());
        }
    }
    pending_.clear();
    return result;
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
}
