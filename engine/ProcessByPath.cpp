/*
 * Ends every other process whose image is a given file. It walks a process snapshot and opens each
 * process for query, termination and waiting. It then compares the process's normalized full image
 * path with the normalized target, ignoring case.
 */
#include "engine/ProcessByPath.h"

#include <tlhelp32.h>

#include <string>

#include "base/Owners.h"
#include "engine/PathSafety.h"

namespace {

// Each terminated process is waited on for at most 3 seconds, and it counts as ended whether or
// not it is gone by then.
constexpr DWORD kEndWaitMs = 3000;

std::wstring ImagePath(HANDLE process) {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    // A path that cannot be read, for example when access is refused, comes back as empty text.
    if (!::QueryFullProcessImageNameW(process, 0, path, &size)) return std::wstring();
    return NormalizePath(path);
}

}  // namespace

int KillProcessByPath(const wchar_t* path) {
    if (!path || !*path) return 0;
    std::wstring wanted = NormalizePath(path);
    base::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    int ended = 0;
    DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        // Skips this process and the idle entry, id 0.
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
        base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                                 FALSE, entry.th32ProcessID));
        if (!process || _wcsicmp(ImagePath(process.Get()).c_str(), wanted.c_str()) != 0) continue;
        if (::TerminateProcess(process.Get(), 0)) {
            ::WaitForSingleObject(process.Get(), kEndWaitMs);
            ++ended;
        }
    }
    return ended;
}
