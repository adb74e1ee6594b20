#pragma once
// The process-wide log: "ziver_uninst.log" in the user's temporary directory, appended to by every
// process of the uninstaller, one header per process, one time-stamped line per call. Logging never
// fails its caller; a line that cannot be written is lost, and so is every line while the log is a
// link or has another name (a hard link): the elevated process does not write through either.
#include <string>
#include <vector>

#include "base/Locker.h"
#include "base/Owners.h"
#include "base/ProductConstants.h"

class CSmartLogger {
public:
    CSmartLogger() = default;
    virtual ~CSmartLogger() = default;  // pending lines are discarded, not written; the file is closed
    CSmartLogger(const CSmartLogger&) = delete;
    CSmartLogger& operator=(const CSmartLogger&) = delete;

    // Sets the file and deletes it when it is larger than 1 GiB.
    void SetLogFile(const wchar_t* path);
    // Stamps and queues one line; answers the number of pending lines.
    int AppendLine(const wchar_t* text);
    // Writes the pending lines; answers 1 when the file was opened.
    int Flush();
    void ClearLines();
    // Closes the file, so that its folder can be removed; the next line opens it again.
    void CloseFile();

    static constexpr unsigned long long kMaxFileSize = 1ull << 30;

private:
    // Answers whether the open file is still at path_ (neither deleted nor moved away).
    bool StillAtPath() const;
    bool Open();
    bool WriteBytes(const std::string& bytes);

    _BaseModule::CCriticalSection lock_;
    base::UniqueFile file_;
    std::vector<std::wstring> pending_;
    std::wstring path_;
    int headerPending_ = 1;
};

// The one logger of the process.
CSmartLogger& Logger();
// Points the logger at kLogFileName in the user's temporary directory.
void SetUpLogFile();

// printf-style (wide, Microsoft conventions: %s takes a wide string). Messages longer than 511
// characters are dropped.
void WriteLog(const wchar_t* format, ...);

// Formats like WriteLog; answers false when the text does not fit 511 characters.
bool FormatLogMessage(wchar_t (&buffer)[512], const wchar_t* format, va_list args);
