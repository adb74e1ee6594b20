/*
 * Reads a process's executable path with QueryFullProcessImageNameW into a buffer that doubles
 * from MAX_PATH while the system reports it too small. An 8.3 spelling (any "~") is then swapped
 * for GetLongPathNameW's long form when that fits. The id overload opens a limited-query handle
 * into a base::UniqueHandle and reuses the handle overload; IsProcess32Bit asks IsWow64Process.
 */
#include "base/ProcessImage.h"

#include "base/Owners.h"

namespace base {
namespace {

// Beyond MAX_PATH, up to the longest path the system names.
constexpr DWORD kFirstGuess = MAX_PATH;
constexpr DWORD kLongestPath = 32768;

bool QueryImagePath(HANDLE process, std::wstring& path) {
    // Capacities run 260, 520 … 16640; the next, 33280, passes kLongestPath and ends the loop with
    // false.
    for (DWORD capacity = kFirstGuess; capacity <= kLongestPath; capacity *= 2) {
        std::wstring buffer(capacity, L'\0');
        DWORD length = capacity;
        if (::QueryFullProcessImageNameW(process, 0, &buffer[0], &length)) {
            buffer.resize(length);
            path.swap(buffer);
            return true;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    }
    return false;
}

}  // namespace

bool ReadProcessImagePath(HANDLE process, std::wstring& path) {
    std::wstring image;
    if (!process || !QueryImagePath(process, image)) return false;
    if (image.find(L'~') != std::wstring::npos) {  // an 8.3 spelling: compared paths are long forms
        std::wstring longPath(kLongestPath, L'\0');
        DWORD length = ::GetLongPathNameW(image.c_str(), &longPath[0], kLongestPath);
        // A failed or oversized answer keeps the spelling as read.
        if (length > 0 && length < kLongestPath) image.assign(longPath, 0, length);
    }
    path.swap(image);
    return true;
}

bool ReadProcessImagePath(DWORD processId, std::wstring& path, DWORD* error) {
    base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (process && ReadProcessImagePath(process.Get(), path)) return true;
    if (error) *error = ::GetLastError();
    return false;
}

bool IsProcess32Bit(HANDLE process, bool is64BitSystem, bool& is32Bit) {
    if (!is64BitSystem) {
        is32Bit = true;
        return true;
    }
    BOOL wow64 = FALSE;
    // A failed query leaves is32Bit untouched.
    if (!::IsWow64Process(process, &wow64)) return false;
    is32Bit = wow64 != FALSE;
    return true;
}

}  // namespace base
