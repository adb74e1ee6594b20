#pragma once
// One level of a directory, for the removal walks.
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/Owners.h"
#include "engine/PathSafety.h"

namespace engine {

inline bool IsDirectory(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline std::wstring JoinPath(const std::wstring& directory, const wchar_t* name) {
    std::wstring path = directory;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + name;
}

// Calls fn(fullPath, findData) for each entry of a directory matching pattern. The directory is
// read through its extended-length form, so neither length nor depth stops a walk. Entries named
// only with dots and spaces ("." and ".." among them) are left out: no path spelled with them
// names that entry, and onOddName(fullPath) is told about the others.
template <typename Fn, typename OddNameFn>
void ForEachEntry(const std::wstring& directory, const wchar_t* pattern, Fn fn, OddNameFn onOddName) {
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW(JoinPath(ExtendedPath(directory), pattern).c_str(), &data));
    if (!find) return;
    do {
        if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
        if (IsDotsAndSpaces(data.cFileName))
            onOddName(JoinPath(directory, data.cFileName));
        else
            fn(JoinPath(directory, data.cFileName), data);
    } while (::FindNextFileW(find.Get(), &data));
}

template <typename Fn>
void ForEachEntry(const std::wstring& directory, const wchar_t* pattern, Fn fn) {
    ForEachEntry(directory, pattern, fn, [](const std::wstring&) {});
}

}  // namespace engine
