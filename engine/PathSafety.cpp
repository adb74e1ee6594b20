#include "engine/PathSafety.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "base/Owners.h"
#include "base/Path.h"

namespace {

// Two spellings of a path compared as the file system compares names, without regard to case.
bool SamePathText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// a is b or lies below b.
bool IsAtOrBelow(const std::wstring& a, const std::wstring& b) {
    if (b.empty() || a.size() < b.size() || _wcsnicmp(a.c_str(), b.c_str(), b.size()) != 0) return false;
    return a.size() == b.size() || a[b.size()] == L'\\' || b.back() == L'\\';
}

bool HasPrefix(const std::wstring& text, const wchar_t* prefix) { return text.compare(0, wcslen(prefix), prefix) == 0; }

// "\\?\C:\x" and "\\.\C:\x" become "C:\x", "\\?\UNC\server\share" becomes "\\server\share";
// other text is answered as it is. device tells whether a prefix was there.
std::wstring WithoutDevicePrefix(const std::wstring& path, bool* device = nullptr) {
    bool prefixed = HasPrefix(path, L"\\\\?\\") || HasPrefix(path, L"\\\\.\\") || HasPrefix(path, L"\\??\\");
    if (device) *device = prefixed;
    if (!prefixed) return path;
    std::wstring rest = path.substr(4);
    if (_wcsnicmp(rest.c_str(), L"UNC\\", 4) == 0) return L"\\\\" + rest.substr(4);
    return rest;
}

bool IsDrivePath(const std::wstring& path) {
    return path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

bool IsUncPath(const std::wstring& path) { return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]); }

// Calls fn(component) for each separator-delimited component of a path.
template <typename Fn>
void ForEachComponent(const std::wstring& path, Fn fn) {
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        fn(path.substr(start, end - start));
        start = end + 1;
    }
}

std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return path;
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
    return path;
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) result = path;
    ::CoTaskMemFree(path);
    return result;
}

std::wstring EnvironmentPath(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? value : std::wstring();
}

// A drive or share root, with or without its trailing separator.
bool IsRoot(const std::wstring& path) { return base::PathRootLength(path) > 0 && base::ParentPath(path).empty(); }

// Both spellings of a folder the rule knows: as the system names it and where it really is (a
// known folder may itself be a link).
struct Place {
    std::wstring named, real;
    bool Matches(const std::wstring& dir) const {
        return (!named.empty() && SamePathText(dir, named)) || (!real.empty() && SamePathText(dir, real));
    }
    bool Holds(const std::wstring& dir) const {
        return (!named.empty() && IsAtOrBelow(dir, named)) || (!real.empty() && IsAtOrBelow(dir, real));
    }
};

Place PlaceOf(const std::wstring& path) {
    if (path.empty()) return Place{};
    return Place{NormalizePath(path), FinalDirectoryPath(path)};
}

// A folder whose parent is the profiles folder (a profile, Public and Default included), or whose
// grandparent is (everything directly in a profile: Desktop, Documents, Downloads, AppData...).
bool IsProfileOrDirectlyInOne(const std::wstring& dir, const Place& profiles) {
    std::wstring parent = base::ParentPath(dir);
    if (parent.empty()) return false;
    if (profiles.Matches(parent)) return true;
    std::wstring grandparent = base::ParentPath(parent);
    return !grandparent.empty() && profiles.Matches(grandparent);
}

}  // namespace

bool IsReparsePoint(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsDotsAndSpaces(const std::wstring& component) {
    return !component.empty() && component.find_first_not_of(L". ") == std::wstring::npos;
}

std::wstring NormalizePath(const std::wstring& path) {
    if (path.empty()) return path;
    std::wstring result = FullPath(path);
    // Past the classic limit only the extended-length form is read whole: Wine copies any other
    // form into a fixed buffer of its own, and a long name overruns it.
    bool extend = result.size() >= MAX_PATH && !HasPrefix(result, L"\\\\?\\") && !HasPrefix(result, L"\\\\.\\");
    std::wstring asked = extend ? ExtendedPath(result) : result;
    std::vector<wchar_t> longPath(asked.size() + MAX_PATH);
    DWORD length = ::GetLongPathNameW(asked.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (length > 0 && length < longPath.size()) {
        std::wstring answer(longPath.data(), length);
        result = extend ? WithoutDevicePrefix(answer) : answer;
    }
    while (result.size() > 3 && IsSeparator(result.back())) result.pop_back();
    return result;
}

std::wstring ExtendedPath(const std::wstring& path) {
    if (HasPrefix(path, L"\\\\?\\")) return path;
    bool plain = IsDrivePath(path) || IsUncPath(path);
    if (plain && path.find(L'/') != std::wstring::npos) plain = false;
    ForEachComponent(IsUncPath(path) ? path.substr(2) : path, [&](const std::wstring& component) {
        if (IsDotsAndSpaces(component)) plain = false;
    });
    std::wstring full = plain ? path : FullPath(path);
    if (IsUncPath(full) && !HasPrefix(full, L"\\\\.\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    if (IsDrivePath(full)) return L"\\\\?\\" + full;
    return full;  // a device path: left as it is
}

namespace {

// The object's name as the system keeps it. Wine answers "\??\C:\..." here, the name its
// GetFinalPathNameByHandleW starts from (which then asks every drive letter: several times slower
// per file, and it refuses names past MAX_PATH). Windows answers a device path, which is not used.
std::wstring ObjectDosName(HANDLE handle) {
    using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const QueryObject query = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<QueryObject>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryObject")))
                     : nullptr;
    }();
    if (!query) return std::wstring();
    struct Name {
        USHORT length, maximumLength;
        wchar_t* buffer;
    };
    const int kObjectNameInformation = 1;
    std::vector<unsigned char> data(sizeof(Name) + 1024 * sizeof(wchar_t));
    ULONG returned = 0;
    LONG status = query(handle, kObjectNameInformation, data.data(), static_cast<ULONG>(data.size()), &returned);
    if (status != 0 && returned > data.size() && returned <= 0x20000) {
        data.resize(returned);
        status = query(handle, kObjectNameInformation, data.data(), static_cast<ULONG>(data.size()), &returned);
    }
    if (status != 0) return std::wstring();
    const Name* name = reinterpret_cast<const Name*>(data.data());
    std::wstring text(name->buffer, name->length / sizeof(wchar_t));
    return HasPrefix(text, L"\\??\\") && IsDrivePath(text.substr(4)) ? text.substr(4) : std::wstring();
}

}  // namespace

std::wstring FinalPathOf(HANDLE handle) {
    std::wstring dosName = ObjectDosName(handle);
    if (!dosName.empty()) return dosName;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return WithoutDevicePrefix(std::wstring(buffer.data(), length));
        buffer.resize(length + 1);
    }
    return std::wstring();
}

std::wstring FinalDirectoryPath(const std::wstring& directory) {
    if (directory.empty()) return std::wstring();
    base::UniqueFile handle(::CreateFileW(ExtendedPath(directory).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? FinalPathOf(handle.Get()) : std::wstring();
}

bool IsStrictlyBelow(const std::wstring& path, const std::wstring& directory) {
    return !directory.empty() && path.size() > directory.size() && IsAtOrBelow(path, directory) &&
           !(directory.back() == L'\\' && path.size() == directory.size());
}

bool IsDangerousInstallDir(const wchar_t* directory, std::wstring* reason) {
    auto answer = [reason](const wchar_t* why) {
        if (reason) *reason = why;
        return true;
    };
    if (!directory || !*directory) return answer(L"empty");
    bool device = false;
    std::wstring text = WithoutDevicePrefix(directory, &device);
    if (!IsDrivePath(text) && !IsUncPath(text)) return answer(device ? L"a device path" : L"not an absolute path");
    // Windows drops a name's trailing blanks and dots, so such a spelling names another folder.
    bool oddName = false;
    ForEachComponent(text.substr(IsUncPath(text) ? 2 : 3), [&](const std::wstring& component) {
        if (component != L"." && component != L".." && !component.empty() &&
            (component.back() == L' ' || component.back() == L'.'))
            oddName = true;
    });
    if (oddName) return answer(L"a path with a name ending in a blank or a dot");

    // Where the folder really is; its text only when it does not exist (nothing to remove then).
    std::wstring dir = FinalDirectoryPath(text);
    if (dir.empty()) dir = NormalizePath(text);
    if (IsRoot(dir)) return answer(L"a drive or share root");

    if (PlaceOf(ShellFolder(CSIDL_WINDOWS)).Holds(dir)) return answer(L"the Windows directory");

    for (const std::wstring& root :
         {ShellFolder(CSIDL_PROGRAM_FILES), ShellFolder(CSIDL_PROGRAM_FILESX86),
          ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
          EnvironmentPath(L"ProgramW6432"), EnvironmentPath(L"ProgramFiles(x86)"), EnvironmentPath(L"ProgramFiles")})
        if (PlaceOf(root).Matches(dir)) return answer(L"a Program Files folder");

    std::wstring profile = ShellFolder(CSIDL_PROFILE);
    std::wstring profilesText = KnownFolder(FOLDERID_UserProfiles);
    if (profilesText.empty()) profilesText = base::ParentPath(NormalizePath(profile));
    Place profiles = PlaceOf(profilesText);
    Place own = PlaceOf(profile);  // also where it lives outside the profiles folder
    if (profiles.Matches(dir) || own.Matches(dir) || own.Matches(base::ParentPath(dir)) ||
        PlaceOf(KnownFolder(FOLDERID_Public)).Matches(dir) || IsProfileOrDirectlyInOne(dir, profiles))
        return answer(L"a user profile folder or a folder directly in one");

    const int shellFolders[] = {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL,        CSIDL_MYMUSIC,
                                CSIDL_MYPICTURES,       CSIDL_MYVIDEO,         CSIDL_APPDATA,
                                CSIDL_LOCAL_APPDATA,    CSIDL_COMMON_APPDATA,  CSIDL_COMMON_DESKTOPDIRECTORY,
                                CSIDL_COMMON_DOCUMENTS, CSIDL_STARTMENU,       CSIDL_COMMON_STARTMENU,
                                CSIDL_PROGRAMS,         CSIDL_COMMON_PROGRAMS, CSIDL_STARTUP,
                                CSIDL_TEMPLATES,        CSIDL_FONTS,           CSIDL_SYSTEM,
                                CSIDL_SYSTEMX86,        CSIDL_INTERNET_CACHE,  CSIDL_FAVORITES};
    for (int csidl : shellFolders)
        if (PlaceOf(ShellFolder(csidl)).Matches(dir)) return answer(L"a system folder");
    if (PlaceOf(KnownFolder(FOLDERID_Downloads)).Matches(dir) ||
        PlaceOf(KnownFolder(FOLDERID_ProgramData)).Matches(dir))
        return answer(L"a system folder");
    return false;
}

bool ResolveBelow(const std::wstring& directory, const std::wstring& name, std::wstring& path) {
    if (directory.empty() || name.empty()) return false;
    if (IsSeparator(name[0]) || name.find(L':') != std::wstring::npos) return false;
    bool refused = false;
    ForEachComponent(name, [&](const std::wstring& component) { refused = refused || IsDotsAndSpaces(component); });
    if (refused) return false;
    std::wstring base = NormalizePath(directory);
    std::wstring joined = NormalizePath(base + L"\\" + name);
    if (joined.size() <= base.size() + 1 || !IsAtOrBelow(joined, base)) return false;
    path = joined;
    return true;
}

base::UniqueFile HoldWithoutLinks(const std::wstring& path) {
    if (path.empty()) return base::UniqueFile();
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return file;
    std::wstring reached = FinalPathOf(file.Get());
    if (reached.empty() || !SamePathText(reached, NormalizePath(path))) return base::UniqueFile();
    return file;
}
