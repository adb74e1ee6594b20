/*
 * Makes the folders the process works in and checks their security, and tells whether a folder is
 * one of the process's own folders in the user's temporary folder. It builds security descriptors
 * from SDDL and makes new folders held open by handle. It tests that a descriptor leaves chosen
 * rights to administrative accounts only. A folder is judged through a handle opened without
 * following a link, and by its final path, so a name that is swapped between the check and the use
 * is caught. Creation never reuses an existing entry, so a made folder carries the descriptor
 * given here.
 */
#include "base/TempFolders.h"

#include <sddl.h>

#include <cwchar>
#include <cwctype>

#include "base/Module.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/UserProfile.h"

namespace {

// FILE_GENERIC_READ | FILE_GENERIC_EXECUTE for the user; the ACEs pass to files and folders below.
constexpr wchar_t kPrivateDacl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;%ls)";

// Answers an empty holder when the SDDL does not parse; otherwise it owns the descriptor the
// system allocated.
base::UniqueLocalMem DescriptorFromSddl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return base::UniqueLocalMem();
    return base::UniqueLocalMem(descriptor);
}

bool IsHex(wchar_t c) { return std::iswxdigit(c) != 0; }

// "{8-4-4-4-12}.tmp" with hexadecimal digits.
bool IsGuidTempName(const std::wstring& name) {
    // Each 'x' must be a hex digit of either case, and every other character must match after
    // lowering, so ".TMP" passes too; a name that is not exactly 42 characters fails.
    static const wchar_t kShape[] = L"{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.tmp";
    if (name.size() != wcslen(kShape)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (kShape[i] == L'x') {
            if (!IsHex(name[i])) return false;
        } else if (std::towlower(name[i]) != kShape[i]) {
            return false;
        }
    }
    return true;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    // The comparison is ordinal and ignores case, so it does not depend on the locale.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Administrators, SYSTEM, TrustedInstaller.
bool IsAdministrativeSid(PSID sid) {
    if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid)) return true;
    // The third SID is built from its string on each call and freed by the holder; a failed
    // conversion counts as not administrative.
    PSID installer = nullptr;
    if (!::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return false;
    base::UniqueLocalMem owner(installer);
    return ::EqualSid(sid, installer) != FALSE;
}

}  // namespace

bool OnlyAdministratorsHold(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights) {
    if (!descriptor) return false;
    PSID ownerSid = nullptr;
    BOOL defaulted = FALSE;
    // An owner that is not administrative refuses the descriptor, whatever the DACL says.
    if (!::GetSecurityDescriptorOwner(descriptor, &ownerSid, &defaulted) || !ownerSid || !IsAdministrativeSid(ownerSid))
        return false;  // an owner may always rewrite the DACL
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // A missing or null DACL grants everyone every right, so it is refused.
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) return false;
    // Generic bits in an ACE are mapped to file rights before the test, so GENERIC_WRITE granted
    // to a user counts against FILE_WRITE_DATA in rights.
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        auto* header = static_cast<ACE_HEADER*>(ace);
        // Inherit-only ACEs do not apply to this object, and deny ACEs only narrow access, so
        // neither can give a right to a non-administrator.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // not read here: not trusted
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        ACCESS_MASK mask = allowed->Mask;
        ::MapGenericMask(&mask, &mapping);
        // Any overlap with rights for another SID refuses: with rights = FILE_WRITE_DATA, an ACE
        // granting FILE_GENERIC_WRITE to Users gives false. A present DACL with no ACEs passes,
        // because it grants nothing.
        if ((mask & rights) && !IsAdministrativeSid(&allowed->SidStart)) return false;
    }
    return true;
}

base::UniqueFile CreateHeldFolder(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    using StatusToError = ULONG(NTAPI*)(LONG);
    static const StatusToError toError = base::NtdllEntry<StatusToError>("RtlNtStatusToDosError");
    // Only "X:\..." with at least one character after the root is accepted; a UNC path, a relative
    // path or a bare root gets ERROR_INVALID_NAME.
    bool plain = path.size() > 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    if (!plain) {
        ::SetLastError(ERROR_INVALID_NAME);
        return base::UniqueFile();
    }
    const ULONG kCreate = 2;  // FILE_CREATE: never an existing entry
    base::UniqueFile held;
    LONG result = base::NtCreateByName(nullptr, L"\\??\\" + path, kFolderHoldAccess, FILE_ATTRIBUTE_NORMAL,
                                       kFolderHoldShare, kCreate, FILE_DIRECTORY_FILE, descriptor, held);
    // The NT status becomes a Win32 error for callers that read GetLastError; without the ntdll
    // entry, ERROR_ACCESS_DENIED is reported.
    if (result < 0) ::SetLastError(toError ? toError(result) : ERROR_ACCESS_DENIED);
    return held;
}

base::UniqueFile HoldFolder(const std::wstring& path) {
    // Checking the attributes by name is only a quick refusal; the name may change before the
    // open, so the attributes are read again through the handle, and those decide.
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return base::UniqueFile();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so the recheck sees
    // its reparse attribute.
    base::UniqueFile held(::CreateFileW(path.c_str(), kFolderHoldAccess, kFolderHoldShare, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO basic = {};
    if (!held || !::GetFileInformationByHandleEx(held.Get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return base::UniqueFile();
    return held;
}

bool IsProcessElevated() {
    HANDLE raw = nullptr;
    // Any failure to read the token counts as not elevated.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    base::UniqueHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return ::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
           elevation.TokenIsElevated != 0;
}

base::UniqueLocalMem PrivateFolderDescriptor() {
    std::wstring sid = base::ProcessUserSid();
    // Without a user SID, the caller gets an empty holder instead of a DACL with a blank trustee.
    if (sid.empty()) return base::UniqueLocalMem();
    wchar_t sddl[256];
    _snwprintf(sddl, 255, kPrivateDacl, sid.c_str());
    sddl[255] = L'\0';
    return DescriptorFromSddl(sddl);
}

base::UniqueLocalMem HoldingFolderDescriptor() { return DescriptorFromSddl(kHoldingFolderSddl); }

BOOL CreateHoldingFolder(const std::wstring& path) {
    base::UniqueLocalMem descriptor = HoldingFolderDescriptor();
    if (!descriptor) return FALSE;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
    return ::CreateDirectoryW(path.c_str(), &attributes);
}

base::UniqueFile CreateHeldPrivateFolder(const std::wstring& path, bool elevated) {
    base::UniqueLocalMem descriptor;
    // A non-elevated process passes no descriptor, so the new folder takes what it inherits from
    // its parent.
    if (elevated) {
        descriptor = PrivateFolderDescriptor();
        if (!descriptor) return base::UniqueFile();
    }
    // A folder that exists already (made by somebody else) is refused: its DACL is not ours.
    return CreateHeldFolder(path, descriptor.Get());
}

BOOL CreatePrivateFolder(const std::wstring& path, bool elevated) {
    return CreateHeldPrivateFolder(path, elevated).IsValid() ? TRUE : FALSE;
}

bool IsRemovableSelfFolder(const std::wstring& folder) {
    wchar_t temp[MAX_PATH + 1];
    DWORD tempLength = ::GetTempPathW(MAX_PATH + 1, temp);
    if (tempLength == 0 || tempLength > MAX_PATH) return false;
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The temporary folder is opened following links, so its final path is where it really lies;
    // the candidate is compared against that path.
    base::UniqueFile tempHandle(::CreateFileW(temp, FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // The folder itself is opened without following a link: a link is never "our" folder.
    base::UniqueFile handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!tempHandle || !handle) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(handle.Get(), &info)) return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    std::wstring tempPath = base::FinalPathOfHandle(tempHandle.Get());
    std::wstring path = base::FinalPathOfHandle(handle.Get());
    if (tempPath.empty() || path.empty()) return false;
    // A trailing backslash makes the prefix test match whole components, so "C:\Temp" does not
    // accept "C:\Temp2\...".
    if (tempPath.back() != L'\\') tempPath += L'\\';
    if (path.size() <= tempPath.size() || !SameText(path.substr(0, tempPath.size()), tempPath)) return false;
    std::wstring name = path.substr(tempPath.size());
    // Only a direct child counts: "<temp>\{guid}.tmp" passes, while "<temp>\a\{guid}.tmp" fails on
    // the backslash.
    return name.find(L'\\') == std::wstring::npos && IsGuidTempName(name);
}
