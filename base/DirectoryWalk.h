#pragma once
// One level of a directory, for the removal walks of the configuration, the engine and the tests.
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/Owners.h"
#include "base/Path.h"

namespace base {

// Calls fn(name, findData) for each entry of the directory spelled searchDirectory that matches
// pattern, but "." and "..".
template <typename Fn>
void ForEachName(const std::wstring& searchDirectory, const wchar_t* pattern, Fn fn) {
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW(JoinPath(searchDirectory, pattern).c_str(), &data));
    if (!find) return;
    do {
        if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
        fn(static_cast<const wchar_t*>(data.cFileName), data);
    } while (::FindNextFileW(find.Get(), &data));
}

// Calls fn(fullPath, findData) for each entry of a directory matching pattern, but "." and "..".
template <typename Fn>
void ForEachEntry(const std::wstring& directory, const wchar_t* pattern, Fn fn) {
    ForEachName(directory, pattern,
                [&](const wchar_t* name, const WIN32_FIND_DATAW& data) { fn(JoinPath(directory, name), data); });
}

}  // namespace base
