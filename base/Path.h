#pragma once
// Path text and the plain existence questions. The text rules, decided here once: "\" and "/"
// both separate, but after "\\?\" only "\" does (the system passes that form on unparsed); a root
// ("C:\", "\", "\\server\share", "\\?\C:\", "\\?\UNC\server\share", "\\.\device") is never cut
// or climbed out of; separators at the end of a path do not make another component.
// Where a link may stand in the way, the file system decides (engine/PathSafety), not this text.
#include <windows.h>

#include <string>

namespace base {

// The length of path's root: "C:\" and "\" with their separator (without it "C:" would name the
// drive's current folder), a share or device root without it; 0 for a relative path.
size_t PathRootLength(const std::wstring& path);

// directory and name with one "\" between them (a directory's trailing separators folded into
// it); name alone when directory is empty.
std::wstring JoinPath(const std::wstring& directory, const std::wstring& name);

// The folder that holds path: "C:\a\b" -> "C:\a", "C:\a" -> "C:\", "\\server\share\a" ->
// "\\server\share"; empty for a root and for a name without a folder.
std::wstring ParentPath(const std::wstring& path);

// The last component of path ("C:\a\b\" -> "b"); empty for a root.
std::wstring PathFileName(const std::wstring& path);

inline bool IsDirectory(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// As GetFileAttributes sees the path now (a link at its end is not followed); false for null.
bool PathExists(const wchar_t* path);
bool IsExistingFile(const wchar_t* path);
bool IsExistingDirectory(const wchar_t* path);
inline bool PathExists(const std::wstring& path) { return PathExists(path.c_str()); }
inline bool IsExistingFile(const std::wstring& path) { return IsExistingFile(path.c_str()); }
inline bool IsExistingDirectory(const std::wstring& path) { return IsExistingDirectory(path.c_str()); }

// Where an open file or folder really is: the system's final path, in DOS form without "\\?\"
// ("\\?\UNC\server\share" as "\\server\share"); empty when the system gives none.
std::wstring FinalPathOfHandle(HANDLE handle);

}  // namespace base
