#include "engine/PathSafety.h"

#include <shlobj.h>

#include <vector>

#include "base/Owners.h"

namespace {

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// a is b or lies below b.
bool IsAtOrBelow(const std::wstring& a, const std::wstring& b) {
    if (b.empty() || a.size() < b.size() || _wcsnicmp(a.c_str(), b.c_str(), b.size()) != 0) return false;
    return a.size() == b.size() || a[b.size()] == L'\\' || b.back() == L'\\';
}

std::wstring FolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return NormalizePath(path);
}

std::wstring EnvironmentPath(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? NormalizePath(value) : std::wstring();
}

std::wstring Parent(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos || slash < 3 ? std::wstring() : path.substr(0, slash);
}

bool IsRoot(const std::wstring& path) {
    if (path.size() <= 3 && path.size() >= 2 && path[1] == L':') return true;  // "C:" or "C:\"
    if (path.compare(0, 2, L"\\\\") == 0) {                                    // "\\server\share"
        size_t server = path.find(L'\\', 2);
        return server == std::wstring::npos || path.find(L'\\', server + 1) == std::wstring::npos;
    }
    return false;
}

}  // namespace

bool IsReparsePoint(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring NormalizePath(const std::wstring& path) {
    if (path.empty()) return path;
    wchar_t full[MAX_PATH * 2];
    DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    std::wstring result = length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : path;
    wchar_t longPath[MAX_PATH * 2];
    length = ::GetLongPathNameW(result.c_str(), longPath, MAX_PATH * 2);
    if (length > 0 && length < MAX_PATH * 2) result.assign(longPath, length);
    while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
    return result;
}

bool IsDangerousInstallDir(const wchar_t* directory, std::wstring* reason) {
    auto answer = [reason](const wchar_t* why) {
        if (reason) *reason = why;
        return true;
    };
    if (!directory || !*directory) return answer(L"empty");
    std::wstring raw = directory;
    bool absolute = (raw.size() >= 3 && raw[1] == L':' && (raw[2] == L'\\' || raw[2] == L'/')) ||
                    raw.compare(0, 2, L"\\\\") == 0;
    if (!absolute) return answer(L"not an absolute path");
    std::wstring dir = NormalizePath(raw);
    if (IsRoot(dir)) return answer(L"a drive or share root");

    wchar_t windows[MAX_PATH] = {};
    if (::GetWindowsDirectoryW(windows, MAX_PATH) && IsAtOrBelow(dir, NormalizePath(windows)))
        return answer(L"the Windows directory");

    std::vector<std::wstring> programFiles = {FolderPath(CSIDL_PROGRAM_FILES), FolderPath(CSIDL_PROGRAM_FILESX86),
                                              EnvironmentPath(L"ProgramW6432"),
                                              EnvironmentPath(L"ProgramFiles(x86)"),
                                              EnvironmentPath(L"ProgramFiles")};
    for (const std::wstring& root : programFiles)
        if (!root.empty() && EqualsNoCase(dir, root)) return answer(L"a Program Files folder");

    std::wstring profile = FolderPath(CSIDL_PROFILE);
    std::wstring profiles = Parent(profile);
    if ((!profile.empty() && EqualsNoCase(dir, profile)) || (!profiles.empty() && EqualsNoCase(dir, profiles)))
        return answer(L"a user profile folder");
    return false;
}

bool ResolveBelow(const std::wstring& directory, const std::wstring& name, std::wstring& path) {
    if (directory.empty() || name.empty()) return false;
    if (name[0] == L'\\' || name[0] == L'/' || name.find(L':') != std::wstring::npos) return false;
    // Any ".." component climbs, whatever separators surround it.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = name.size();
        if (name.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    std::wstring base = NormalizePath(directory);
    std::wstring joined = NormalizePath(base + L"\\" + name);
    if (joined.size() <= base.size() + 1 || !IsAtOrBelow(joined, base)) return false;
    path = joined;
    return true;
}
