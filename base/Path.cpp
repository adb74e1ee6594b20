#include "base/Path.h"

#include <cwctype>
#include <vector>

namespace base {

namespace {

bool HasPrefix(const std::wstring& text, const wchar_t* prefix) { return text.compare(0, wcslen(prefix), prefix) == 0; }

// "\\?\" and "\??\" hand the rest to the system as it is; "\\.\" is still parsed.
bool IsLiteralForm(const std::wstring& path) { return HasPrefix(path, L"\\\\?\\") || HasPrefix(path, L"\\??\\"); }

bool IsPathSeparator(const std::wstring& path, size_t index) {
    // An index past the end is no separator, so callers may probe fixed positions such as 7 on
    // short text.
    if (index >= path.size()) return false;
    wchar_t c = path[index];
    return c == L'\\' || (c == L'/' && !IsLiteralForm(path));
}

// The end of the component that starts at from (the next separator or the end of the text).
size_t ComponentEnd(const std::wstring& path, size_t from) {
    while (from < path.size() && !IsPathSeparator(path, from)) ++from;
    return from;
}

bool IsDriveAt(const std::wstring& path, size_t at) {
    return path.size() >= at + 2 && iswalpha(path[at]) && path[at + 1] == L':';
}

}  // namespace

size_t PathRootLength(const std::wstring& path) {
    bool device = IsLiteralForm(path) || HasPrefix(path, L"\\\\.\\");
    if (device) {
        // For "\\?\UNC\srv\sh\x" the server ends at 11 and the share at 14, so the root is
        // "\\?\UNC\srv\sh"; "UNC" matches in any case.
        if (_wcsnicmp(path.c_str() + 4, L"UNC", 3) == 0 && IsPathSeparator(path, 7)) {
            size_t server = ComponentEnd(path, 8);
            return server < path.size() ? ComponentEnd(path, server + 1) : server;  // \\?\UNC\server\share
        }
        if (IsDriveAt(path, 4)) return IsPathSeparator(path, 6) ? 7 : 6;
        return ComponentEnd(path, 4);  // \\.\pipe, \\?\Volume{...}
    }
    // A server with no share after it ("\\srv") is a root as a whole.
    if (IsPathSeparator(path, 0) && IsPathSeparator(path, 1)) {
        size_t server = ComponentEnd(path, 2);
        return server < path.size() ? ComponentEnd(path, server + 1) : server;  // \\server\share
    }
    // A drive without a separator ("C:x") has root 2, and the rest is relative to that drive.
    if (IsDriveAt(path, 0)) return IsPathSeparator(path, 2) ? 3 : 2;
    return IsPathSeparator(path, 0) ? 1 : 0;
}

std::wstring JoinPath(const std::wstring& directory, const std::wstring& name) {
    if (directory.empty()) return name;
    size_t root = PathRootLength(directory);
    size_t end = directory.size();
    while (end > root && IsPathSeparator(directory, end - 1)) --end;
    // For "C:\a\\" the end falls back to 4, so name "b" gives "C:\a\b"; "C:\" keeps its separator
    // as part of the root and gets no second one.
    std::wstring joined = directory.substr(0, end);
    if (!IsPathSeparator(joined, joined.size() - 1)) joined += L'\\';
    return joined + name;
}

std::wstring ParentPath(const std::wstring& path) {
    size_t root = PathRootLength(path);
    size_t end = path.size();
    while (end > root && IsPathSeparator(path, end - 1)) --end;
    if (end <= root) return std::wstring();
    size_t slash = end;
    while (slash > root && !IsPathSeparator(path, slash - 1)) --slash;
    // "C:\a" gives "C:\"; a bare "a" has root 0 and gives empty.
    if (slash == root) return path.substr(0, root);  // the component right below the root, or a bare name
    // Separators doubled before the last component are dropped too: "C:\a\\b" gives "C:\a".
    size_t parentEnd = slash - 1;
    while (parentEnd > root && IsPathSeparator(path, parentEnd - 1)) --parentEnd;
    return path.substr(0, parentEnd);
}

std::wstring PathFileName(const std::wstring& path) {
    size_t root = PathRootLength(path);
    size_t end = path.size();
    while (end > root && IsPathSeparator(path, end - 1)) --end;
    // For "C:\a\b\" end stops at 6 and start at 5, giving "b"; a root alone leaves start equal to
    // end.
    size_t start = end;
    while (start > root && !IsPathSeparator(path, start - 1)) --start;
    return path.substr(start, end - start);
}

bool PathExists(const wchar_t* path) { return path && ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool IsExistingFile(const wchar_t* path) {
    DWORD attributes = path ? ::GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingDirectory(const wchar_t* path) { return path && IsDirectory(::GetFileAttributesW(path)); }

std::wstring FinalPathOfHandle(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::wstring();
        // A length below the buffer size is the written path; anything else is the size needed,
        // which the next round gets.
        if (length < buffer.size()) {
            std::wstring text(buffer.data(), length);
            // "\\?\UNC\srv\sh" becomes "\\srv\sh" by keeping the "\" at 7 and adding one before
            // it.
            if (HasPrefix(text, L"\\\\?\\UNC\\")) return L"\\" + text.substr(7);
            if (HasPrefix(text, L"\\\\?\\")) text.erase(0, 4);
            return text;
        }
        buffer.resize(length + 1);
    }
    return std::wstring();
}

}  // namespace base
