#include "engine/PathSafety.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <map>
#include <memory>
#include <vector>

#include "base/ComPtr.h"
#include "base/DirectoryWalk.h"
#include "base/Locker.h"
#include "base/Owners.h"
#include "base/Module.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/SystemInfo.h"
#include "base/TempFolders.h"
#include "engine/Registration.h"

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

struct CoTaskMemFreer {
    void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};
template <typename T>
using CoTaskMemOwner = std::unique_ptr<T, CoTaskMemFreer>;

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    CoTaskMemOwner<wchar_t> owned(path);
    return SUCCEEDED(hr) && path ? std::wstring(path) : std::wstring();
}

std::wstring Expanded(const std::wstring& text) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length <= buffer.size()) return std::wstring(buffer.data());
        buffer.resize(length);
    }
    return std::wstring();
}

std::wstring EnvironmentPath(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? value : std::wstring();
}

std::wstring RegistryPath(HKEY root, const wchar_t* subKey, const wchar_t* name) {
    base::CRegistryKey key;
    std::wstring value;
    if (key.Open(root, subKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryString(name, value, 32768 * sizeof(wchar_t)) != ERROR_SUCCESS)
        return std::wstring();
    return Expanded(value);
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
    // dir is this folder or one that holds it.
    bool IsHeldBy(const std::wstring& dir) const {
        return (!named.empty() && IsAtOrBelow(named, dir)) || (!real.empty() && IsAtOrBelow(real, dir));
    }
};

// The lists below name the same folders many times over (the profile under several CSIDLs, the
// temporary folder under six names): each spelling is opened once, case-blind as the file system.
class PlaceResolver {
public:
    const Place& Of(const std::wstring& path) {
        static const Place kNone;
        if (path.empty()) return kNone;
        std::wstring named = NormalizePath(path);
        std::wstring key = named;
        ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
        auto found = places_.find(key);
        if (found == places_.end())
            found = places_.emplace(std::move(key), Place{std::move(named), FinalDirectoryPath(path)}).first;
        return found->second;
    }

private:
    std::map<std::wstring, Place> places_;
};

// The path of every folder the known-folder manager names; where it gives no path, the one of the
// folder's CSIDL; where there is no manager, every CSIDL's.
std::vector<std::wstring> KnownFolderPaths() {
    std::vector<std::wstring> paths;
    base::ScopedCoInitialize com;  // the worker has COM already; the keep mode's thread may not
    base::ComPtr<IKnownFolderManager> manager;
    KNOWNFOLDERID* ids = nullptr;
    UINT count = 0;
    if (FAILED(
            ::CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(manager.Put()))) ||
        FAILED(manager->GetFolderIds(&ids, &count))) {
        for (int csidl = 0; csidl < 0x80; ++csidl) paths.push_back(ShellFolder(csidl));
        return paths;
    }
    CoTaskMemOwner<KNOWNFOLDERID> ownedIds(ids);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path;
        base::ComPtr<IKnownFolder> folder;
        PWSTR text = nullptr;
        if (SUCCEEDED(manager->GetFolder(ids[i], folder.Put())) &&
            SUCCEEDED(folder->GetPath(KF_FLAG_DONT_VERIFY, &text)) && text)
            path = text;
        CoTaskMemOwner<wchar_t> ownedText(text);
        int csidl = 0;
        if (path.empty() && SUCCEEDED(manager->FolderIdToCsidl(ids[i], &csidl))) path = ShellFolder(csidl);
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

// Where the system keeps what no installation directory may be or hold. Resolved once per run:
// about a hundred known folders, each distinct one opened once for its final path.
struct ProtectedFolders {
    std::vector<Place> windows;         // it and everything below it
    std::vector<Place> programFiles;    // the roots themselves
    Place profiles;                     // the profiles folder: each folder directly in it is a profile
    std::vector<Place> listedProfiles;  // every profile the system lists, wherever it lies
    std::vector<Place> known;           // each refused with every folder that holds it
    // Where the known folders lie inside a profile ("Music", "AppData\Local\Temp"): the same
    // places in every other profile.
    std::vector<std::wstring> inProfile;
};

void AddRelative(const std::wstring& path, const std::wstring& profile, std::vector<std::wstring>& relative) {
    if (IsStrictlyBelow(path, profile)) relative.push_back(path.substr(profile.size() + (profile.back() != L'\\')));
}

ProtectedFolders ResolveProtectedFolders() {
    ProtectedFolders folders;
    PlaceResolver resolver;
    wchar_t windows[MAX_PATH] = {}, systemWindows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    ::GetSystemWindowsDirectoryW(systemWindows, MAX_PATH);
    for (const std::wstring& path : {ShellFolder(CSIDL_WINDOWS), std::wstring(windows), std::wstring(systemWindows)})
        if (!path.empty()) folders.windows.push_back(resolver.Of(path));

    for (const std::wstring& root :
         {ShellFolder(CSIDL_PROGRAM_FILES), ShellFolder(CSIDL_PROGRAM_FILESX86),
          ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
          EnvironmentPath(L"ProgramW6432"), EnvironmentPath(L"ProgramFiles(x86)"), EnvironmentPath(L"ProgramFiles")})
        if (!root.empty()) folders.programFiles.push_back(resolver.Of(root));

    std::wstring profile = ShellFolder(CSIDL_PROFILE);
    std::wstring profilesText = KnownFolder(FOLDERID_UserProfiles);
    if (profilesText.empty()) profilesText = base::ParentPath(NormalizePath(profile));
    folders.profiles = resolver.Of(profilesText);
    const wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    base::CRegistryKey list;
    if (list.Open(HKEY_LOCAL_MACHINE, kProfileList, KEY_READ | KEY_WOW64_64KEY) == ERROR_SUCCESS) {
        wchar_t sid[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            if (::RegEnumKeyExW(list.Get(), index, sid, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            std::wstring path = RegistryPath(HKEY_LOCAL_MACHINE, (std::wstring(kProfileList) + L"\\" + sid).c_str(),
                                             L"ProfileImagePath");
            if (!path.empty()) folders.listedProfiles.push_back(resolver.Of(path));
        }
    }
    if (!profile.empty()) folders.listedProfiles.push_back(resolver.Of(profile));

    std::vector<std::wstring> known = KnownFolderPaths();
    // Folders of the system that are no known folder: the temporary folders of the user and of
    // the system, however they are set.
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD tempLength = ::GetTempPathW(MAX_PATH + 1, temp);
    if (tempLength > 0 && tempLength <= MAX_PATH) known.push_back(temp);
    std::wstring localAppData = ShellFolder(CSIDL_LOCAL_APPDATA);  // where a profile's own one lies
    if (!localAppData.empty()) known.push_back(localAppData + L"\\Temp");
    const wchar_t kSystemEnvironment[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    for (const wchar_t* name : {L"TEMP", L"TMP"}) {
        known.push_back(EnvironmentPath(name));
        known.push_back(RegistryPath(HKEY_CURRENT_USER, L"Environment", name));
        known.push_back(RegistryPath(HKEY_LOCAL_MACHINE, kSystemEnvironment, name));
    }
    const Place& profilePlace = resolver.Of(profile);
    for (const std::wstring& path : known) {
        if (path.empty() || base::PathRootLength(path) == 0) continue;  // "%USERPROFILE%\..." of no user
        Place place = resolver.Of(path);
        AddRelative(place.named, profilePlace.named, folders.inProfile);
        AddRelative(place.real, profilePlace.real, folders.inProfile);
        folders.known.push_back(std::move(place));
    }
    // The 64-bit program folders, which the known-folder manager names to a 64-bit process only.
    for (const wchar_t* name : NativeProgramFolderVariables(kIs32BitProcess, Is64BitSystem() != FALSE)) {
        std::wstring path = EnvironmentPath(name);
        if (!path.empty()) folders.known.push_back(resolver.Of(path));
    }
    return folders;
}

const ProtectedFolders& Protected() {
    static const ProtectedFolders folders = ResolveProtectedFolders();
    return folders;
}

// A folder inside a profile that is, or holds, one of the places known folders have in a profile.
bool IsKnownPlaceInProfile(const std::wstring& dir, const std::wstring& profile,
                           const std::vector<std::wstring>& inProfile) {
    if (!IsStrictlyBelow(dir, profile)) return false;
    std::wstring relative = dir.substr(profile.size() + (profile.back() != L'\\'));
    for (const std::wstring& place : inProfile)
        if (IsAtOrBelow(place, relative)) return true;
    return false;
}

// In the profiles folder: the profile's own path that dir lies strictly below, else empty.
std::wstring ProfileHolding(const std::wstring& dir, const std::wstring& profiles) {
    if (profiles.empty() || !IsStrictlyBelow(dir, profiles)) return std::wstring();
    size_t start = profiles.size() + (profiles.back() != L'\\');
    size_t end = dir.find(L'\\', start);
    return end == std::wstring::npos ? std::wstring() : dir.substr(0, end);
}

// The verdict on a folder's final path (or, for a folder that does not exist, its full text);
// null when it is accepted.
const wchar_t* Judge(const std::wstring& dir) {
    if (IsRoot(dir)) return L"a drive or share root";
    const ProtectedFolders& folders = Protected();
    for (const Place& windows : folders.windows)
        if (windows.Holds(dir)) return L"the Windows directory";
    for (const Place& root : folders.programFiles)
        if (root.Matches(dir)) return L"a Program Files folder";
    if (folders.profiles.Matches(dir)) return L"the profiles folder";
    std::wstring parent = base::ParentPath(dir);
    bool profile = !parent.empty() && folders.profiles.Matches(parent);
    for (const Place& listed : folders.listedProfiles) profile = profile || listed.Matches(dir);
    if (profile) return L"a user profile";
    for (const Place& place : folders.known)
        if (place.Matches(dir)) return L"a system folder";
    for (const Place& place : folders.known)
        if (place.IsHeldBy(dir)) return L"a folder holding a system folder";
    std::vector<std::wstring> profiles = {ProfileHolding(dir, folders.profiles.named),
                                          ProfileHolding(dir, folders.profiles.real)};
    for (const Place& listed : folders.listedProfiles) {
        if (listed.Holds(dir)) profiles.push_back(IsStrictlyBelow(dir, listed.real) ? listed.real : listed.named);
    }
    for (const std::wstring& holder : profiles)
        if (!holder.empty() && IsKnownPlaceInProfile(dir, holder, folders.inProfile))
            return L"a system folder of a profile, or a folder holding one";
    return nullptr;
}

// The run's verdicts, by the directory's text as the steps are given it.
struct Verdict {
    const wchar_t* reason;  // null: accepted
    std::wstring place;     // where the directory was when it was judged
    std::wstring named;     // its full, long text then
};
_BaseModule::CCriticalSection gVerdictsLock;
std::map<std::wstring, Verdict> gVerdicts;

// Folders this run made itself, by their full text: where each was right after it was made.
struct MadeFolder {
    std::wstring named, place;
};
std::vector<MadeFolder> gMadeFolders;  // under gVerdictsLock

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
    static const QueryObject query = base::NtdllEntry<QueryObject>("NtQueryObject");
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
    return dosName.empty() ? base::FinalPathOfHandle(handle) : dosName;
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

    // Where the folder really is; its text only when it does not exist (nothing to act on then).
    std::wstring place = FinalDirectoryPath(text);
    bool exists = !place.empty();
    if (!exists) place = NormalizePath(text);
    {
        _BaseModule::CAutoLocker guard(&gVerdictsLock);
        auto kept = gVerdicts.find(directory);
        if (kept != gVerdicts.end()) {
            // Decided once: a directory that leads elsewhere by now is not the one accepted.
            if (exists && !SamePathText(place, kept->second.place))
                return answer(L"another folder than the one judged at the start of the run");
            return kept->second.reason ? answer(kept->second.reason) : false;
        }
    }
    // A link at the directory itself is refused whatever it leads to: the folder it names can be
    // changed by whoever may change the link, at any time. A link above it is judged by where it leads.
    const wchar_t* refusal =
        IsReparsePoint(::GetFileAttributesW(ExtendedPath(text).c_str())) ? L"a link, not a folder" : Judge(place);
    {
        _BaseModule::CAutoLocker guard(&gVerdictsLock);
        gVerdicts.emplace(directory, Verdict{refusal, place, NormalizePath(text)});
    }
    return refusal ? answer(refusal) : false;
}

namespace {

// The installation directory held for the run (HoldInstallDir), by its text as the steps are given it.
struct HeldInstallDir {
    std::wstring directory;
    std::wstring place;
    base::UniqueFile handle;
};
HeldInstallDir gHeldInstallDir;  // under gVerdictsLock

}  // namespace

bool HoldInstallDir(const std::wstring& directory, std::wstring* reason) {
    if (IsDangerousInstallDir(directory.c_str(), reason)) return false;
    _BaseModule::CAutoLocker guard(&gVerdictsLock);
    if (gHeldInstallDir.handle && gHeldInstallDir.directory == directory) return true;
    auto kept = gVerdicts.find(directory);
    if (kept == gVerdicts.end()) return false;
    std::wstring extended = ExtendedPath(directory);
    if (::GetFileAttributesW(extended.c_str()) == INVALID_FILE_ATTRIBUTES) return false;  // nothing to act on
    base::UniqueFile handle = HoldFolder(extended);
    // What is held must be the folder the verdict accepted. One that cannot be held, or is another
    // by now, is refused for the rest of the run.
    if (!handle || !SamePathText(FinalPathOf(handle.Get()), kept->second.place)) {
        kept->second.reason = L"a folder that cannot be held for the run";
        if (reason) *reason = kept->second.reason;
        return false;
    }
    gHeldInstallDir = HeldInstallDir{directory, kept->second.place, std::move(handle)};
    return true;
}

void ReleaseInstallDir() {
    _BaseModule::CAutoLocker guard(&gVerdictsLock);
    gHeldInstallDir = HeldInstallDir{};
}

bool RemoveInstallDirItself(const std::wstring& directory) {
    if (IsDangerousInstallDir(directory.c_str())) return false;
    std::wstring place;
    bool held = false;
    {
        _BaseModule::CAutoLocker guard(&gVerdictsLock);
        auto kept = gVerdicts.find(directory);
        if (kept == gVerdicts.end()) return false;
        place = kept->second.place;
        held = gHeldInstallDir.handle && gHeldInstallDir.directory == directory;
    }
    std::wstring extended = ExtendedPath(directory);
    if (held) {
        // Let go only of a folder that is empty by now, and only for the moment of its removal.
        bool empty = true;
        base::ForEachName(extended, L"*", [&empty](const wchar_t*, const WIN32_FIND_DATAW&) { empty = false; });
        if (!empty) return false;
        ReleaseInstallDir();
    }
    // Removed through its own handle, opened as itself, when that is still the judged folder.
    base::UniqueFile folder(::CreateFileW(extended.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
    FILE_BASIC_INFO basic = {};
    FILE_DISPOSITION_INFO disposition = {TRUE};
    bool removed = folder && ::GetFileInformationByHandleEx(folder.Get(), FileBasicInfo, &basic, sizeof(basic)) &&
                   !IsReparsePoint(basic.FileAttributes) && SamePathText(FinalPathOf(folder.Get()), place) &&
                   ::SetFileInformationByHandle(folder.Get(), FileDispositionInfo, &disposition, sizeof(disposition));
    folder.Reset();
    if (held && !removed) HoldInstallDir(directory);
    return removed;
}

bool SkipsRefusedInstallDir(const std::wstring& directory, const wchar_t* step) {
    if (!IsDangerousInstallDir(directory.c_str())) return false;
    WriteLog(L"installation directory refused: %s skipped", step);
    return true;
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

namespace {

// The place an entry of a trusted folder must have: the deepest accepted installation directory or
// folder the run made that holds named (full, long text), its place then joined with the rest of
// named. False when none holds it.
bool TrustedPlaceOf(const std::wstring& named, std::wstring& meant) {
    _BaseModule::CAutoLocker guard(&gVerdictsLock);
    size_t deepest = 0;
    auto consider = [&](const std::wstring& folder, const std::wstring& place) {
        if (folder.empty() || place.empty() || folder.size() < deepest || !IsAtOrBelow(named, folder)) return;
        deepest = folder.size();
        std::wstring rest = named.substr(folder.size());
        if (!rest.empty() && rest[0] != L'\\') rest.insert(0, 1, L'\\');  // below a root given with its separator
        meant = (rest.empty() || place.back() != L'\\') ? place + rest : place + rest.substr(1);
    };
    for (const auto& kept : gVerdicts)
        if (!kept.second.reason) consider(kept.second.named, kept.second.place);
    for (const MadeFolder& made : gMadeFolders) consider(made.named, made.place);
    return deepest > 0;
}

// An entry opened as itself (a link is not followed), with its attributes; invalid when it cannot be.
base::UniqueFile OpenItself(const std::wstring& path, DWORD access, DWORD share, DWORD& attributes) {
    base::UniqueFile entry(::CreateFileW(ExtendedPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!entry || !::GetFileInformationByHandle(entry.Get(), &info)) return base::UniqueFile();
    attributes = info.dwFileAttributes;
    return entry;
}

}  // namespace

bool TrustMadeFolder(const std::wstring& folder) {
    std::wstring named = NormalizePath(folder);
    DWORD attributes = 0;
    base::UniqueFile handle =
        OpenItself(named, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, attributes);
    if (!handle || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsReparsePoint(attributes)) return false;
    std::wstring place = FinalPathOf(handle.Get());
    if (place.empty()) return false;
    _BaseModule::CAutoLocker guard(&gVerdictsLock);
    gMadeFolders.push_back(MadeFolder{named, place});
    return true;
}

std::wstring MeantFinalPath(const std::wstring& path, MeantFolder fallback) {
    std::wstring named = NormalizePath(path);
    std::wstring meant;
    if (named.empty() || TrustedPlaceOf(named, meant)) return meant;
    if (fallback == MeantFolder::kOwnFolder) {
        std::wstring parent = base::ParentPath(named);
        std::wstring parentPlace = parent.empty() ? std::wstring() : FinalDirectoryPath(parent);
        if (parentPlace.empty()) return named;
        return base::JoinPath(parentPlace, base::PathFileName(named));
    }
    // A process that judged no folder holding it (a hook's host) asks about the product's own
    // installation directory, judged here as the uninstall judged it.
    std::wstring registered = GetRegisteredInstallDir();
    if (!registered.empty() && !IsDangerousInstallDir(registered.c_str()) && TrustedPlaceOf(named, meant)) return meant;
    return named;
}

base::UniqueFile HoldWithoutLinks(const std::wstring& path) {
    if (path.empty()) return base::UniqueFile();
    DWORD attributes = 0;
    base::UniqueFile file = OpenItself(path, GENERIC_READ, FILE_SHARE_READ, attributes);
    if (!file || (attributes & FILE_ATTRIBUTE_DIRECTORY) || IsReparsePoint(attributes)) return base::UniqueFile();
    std::wstring reached = FinalPathOf(file.Get());
    if (reached.empty() || !SamePathText(reached, MeantFinalPath(path, MeantFolder::kInstallation)))
        return base::UniqueFile();
    return file;
}
