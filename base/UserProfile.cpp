/*
 * Finds where the process user's profile lies without trusting the user's environment. The token's
 * SID keys the machine's profile list. The listed path is expanded from the system's Windows
 * directory alone. The folder is then opened, so that its final path is what gets returned.
 * IsStrictlyInside compares other final paths against that folder by prefix and separator.
 */
#include "base/UserProfile.h"

#include <sddl.h>

#include <vector>

#include "base/Owners.h"
#include "base/Path.h"
#include "base/RegistryKey.h"

namespace {

constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

// The entry's variables are the system's own ("%SystemDrive%\Users\name"): they are taken from the
// system, not from this process's environment, which the user's registry fills. Any other variable
// is refused.
bool ExpandSystemVariables(const std::wstring& text, std::wstring& expanded) {
    // Example: with a Windows directory of C:\Windows, "%SystemDrive%\Users\name" becomes
    // "C:\Users\name" and "%SystemRoot%\x" becomes "C:\Windows\x". The directory must have the
    // colon second and at least one character after it, so that its first two characters form the
    // drive.
    wchar_t windows[MAX_PATH] = {};
    UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length < 3 || length >= MAX_PATH || windows[1] != L':') return false;
    const std::wstring root(windows, length), drive = root.substr(0, 2);
    expanded.clear();
    for (size_t at = 0; at < text.size();) {
        size_t open = text.find(L'%', at);
        if (open == std::wstring::npos) {
            expanded += text.substr(at);
            break;
        }
        size_t close = text.find(L'%', open + 1);
        // An unclosed percent sign refuses the whole text. So do an empty name from "%%" and any
        // name other than the two below.
        if (close == std::wstring::npos) return false;
        std::wstring name = text.substr(open + 1, close - open - 1);
        expanded += text.substr(at, open - at);
        if (_wcsicmp(name.c_str(), L"SystemDrive") == 0)
            expanded += drive;
        else if (_wcsicmp(name.c_str(), L"SystemRoot") == 0)
            expanded += root;
        else
            return false;
        at = close + 1;
    }
    return !expanded.empty();
}

}  // namespace

namespace base {

std::wstring ProcessUserSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::wstring();
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::wstring();
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return std::wstring();
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return std::wstring();
    // owner holds the string the conversion allocates; the return builds the wstring from it
    // before owner leaves scope.
    UniqueLocalMem owner(text);
    return text;
}

std::wstring OwnProfileFolder(std::wstring* reason) {
    auto refuse = [reason](const wchar_t* why) {
        if (reason) *reason = why;
        return std::wstring();
    };
    std::wstring sid = ProcessUserSid();
    if (sid.empty()) return refuse(L"the process's user cannot be read");
    CRegistryKey entry;
    std::wstring listed, expanded;
    // The list is the same in both views; a 32-bit process names the 64-bit one.
    if (entry.Open(HKEY_LOCAL_MACHINE, (kProfileList + sid).c_str(), KEY_READ | KEY_WOW64_64KEY) != ERROR_SUCCESS ||
        entry.QueryString(L"ProfileImagePath", listed, 32768 * sizeof(wchar_t)) != ERROR_SUCCESS || listed.empty())
        return refuse(L"the machine lists no profile for this user");
    if (!ExpandSystemVariables(listed, expanded)) return refuse(L"the listed profile names variables of the user's");
    // A moved profile is reached through a link: where it really is counts.
    UniqueFile folder(::CreateFileW(expanded.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Backup semantics let CreateFileW open a folder. Read-attributes access with full sharing is
    // enough to ask for the final path, and it leaves others' use of the folder undisturbed.
    std::wstring place = folder ? FinalPathOfHandle(folder.Get()) : std::wstring();
    if (place.empty()) return refuse(L"the listed profile folder cannot be opened");
    return place;
}

bool IsStrictlyInside(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.size() <= folder.size() || _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) != 0)
        return false;
    if (folder.back() == L'\\') return true;  // a root given with its separator
    return path[folder.size()] == L'\\' && path.size() > folder.size() + 1;
}

}  // namespace base
