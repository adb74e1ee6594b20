#pragma once
// One level of a directory for the engine's removal walks: the shared walk, read through the
// extended-length form and with names of dots and spaces set aside.
#include <windows.h>

#include <string>

#include "base/DirectoryWalk.h"
#include "engine/PathSafety.h"

namespace engine {

using base::IsDirectory;
using base::JoinPath;

// base::ForEachEntry for the removal walks: calls fn(fullPath, findData) for each entry of a
// directory matching pattern, but reads the directory through its extended-length form, so neither
// length nor depth stops a walk. Entries named only with dots and spaces are left out: no path
// spelled with them names that entry, and onOddName(fullPath) is told about them.
template <typename Fn, typename OddNameFn>
void ForEachEntryExtendedLength(const std::wstring& directory, const wchar_t* pattern, Fn fn, OddNameFn onOddName) {
    base::ForEachName(ExtendedPath(directory), pattern, [&](const wchar_t* name, const WIN32_FIND_DATAW& data) {
        if (IsDotsAndSpaces(name))
            onOddName(JoinPath(directory, name));
        else
            fn(JoinPath(directory, name), data);
    });
}

template <typename Fn>
void ForEachEntryExtendedLength(const std::wstring& directory, const wchar_t* pattern, Fn fn) {
    ForEachEntryExtendedLength(directory, pattern, fn, [](const std::wstring&) {});
}

}  // namespace engine
