#pragma once
// The process-wide log: "ziver_uninst.log" in the user's temporary directory, appended to by every
// process of the uninstaller, one header per process, one time-stamped line per call. Logging never
// fails its caller; a line that cannot be written is lost.
//
// The folder is the user's, and the process writing is elevated: the log is only ever a file of its
// own directly in its folder, opened from the held folder without following a link at its name and
// judged by its final path. Where the name holds a folder, a link, another name of some file or
// anything else that does not open so, the process logs to the first of "ziver_uninst.1.log" to
// "ziver_uninst.9.log" that does (past those, to a new file named after the process and the time),
// and the first line it writes there says why.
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

    // Sets the file. Its folder is where folderPlace says (the final path at which the caller
    // judged it), or without it where the folder is now (or where it is first made): an open in a
    // folder that leads elsewhere is refused. The file is deleted when it is larger than 1 GiB,
    // judged and deleted through one handle.
    void SetLogFile(const wchar_t* path, const wchar_t* folderPlace = nullptr);
    // Stamps and queues one line; answers the number of pending lines.
    int AppendLine(const wchar_t* text);
    // Writes the pending lines; answers 1 when the file was opened.
    int Flush();
    void ClearLines();
    // Closes the file, so that its folder can be removed; the next line opens it again.
    void CloseFile();

    static constexpr unsigned long long kMaxFileSize = 1ull << 30;

private:
    // Answers whether the open file is still at its path (neither deleted nor moved away).
    bool StillAtPath() const;
    bool Open();
    bool WriteBytes(const std::string& bytes);

    _BaseModule::CCriticalSection lock_;
    base::UniqueFile file_;
    std::vector<std::wstring> pending_;
    std::wstring path_;
    std::wstring place_;   // the folder's final path, once known
    std::wstring opened_;  // the path of the file held: the log's own name or a fallback
    std::wstring note_;    // why a fallback is used: the first line written to it
    int headerPending_ = 1;
};

// The one logger of the process.
CSmartLogger& Logger();
// Points the logger at kLogFileName in the user's temporary directory when that folder really lies
// inside the user's own profile (base/UserProfile.h), else in the Windows directory's Temp; the
// first line says why when it is the latter.
void SetUpLogFile();

// printf-style (wide, Microsoft conventions: %s takes a wide string). Messages longer than 511
// characters are dropped.
void WriteLog(const wchar_t* format, ...);

// Formats like WriteLog; answers false when the text does not fit 511 characters.
bool FormatLogMessage(wchar_t (&buffer)[512], const wchar_t* format, va_list args);
