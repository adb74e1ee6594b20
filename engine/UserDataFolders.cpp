#include "engine/UserDataFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "base/Owners.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "base/UserProfile.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"

namespace {

constexpr wchar_t kCefCacheFolder[] = L"cef_cache";

// A held folder may be read and written by others meanwhile, but neither renamed nor deleted: what
// is removed below it stays below the place it was judged at.
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool SamePathText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

struct CoTaskMemFreer {
    void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};

// A folder held open, and where it really is.
struct HeldFolder {
    base::UniqueFile handle;
    std::wstring place;
};

// The known folder as it is set for the process's own token (not a thread's impersonation).
std::wstring OwnKnownFolder(REFKNOWNFOLDERID id) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &raw))
        return std::wstring();
    base::UniqueHandle token(raw);
    PWSTR path = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, token.Get(), &path);
    std::unique_ptr<wchar_t, CoTaskMemFreer> owned(path);
    return SUCCEEDED(hr) && path ? std::wstring(path) : std::wstring();
}

// Holds the known folder that holds the product's folder, when it really lies inside the user's own
// profile. The user's registry names it, so it may name any folder: one elsewhere is not touched,
// and the log says so when the product's name is there. A link on the way to it (a redirected
// folder) is followed: where it leads is what is judged.
bool HoldKnownFolder(REFKNOWNFOLDERID id, HeldFolder& known) {
    std::wstring named = OwnKnownFolder(id);
    if (named.empty()) return false;
    std::wstring product = base::JoinPath(named, kProductCode);
    if (::GetFileAttributesW(ExtendedPath(product).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    known.handle.Reset(::CreateFileW(ExtendedPath(named).c_str(), FILE_READ_ATTRIBUTES, kShareNoDelete, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!known.handle) {
        WriteLog(L"kept %s: its folder cannot be held, error=%lu", product.c_str(), ::GetLastError());
        return false;
    }
    known.place = FinalPathOf(known.handle.Get());
    std::wstring reason;
    std::wstring profile = base::OwnProfileFolder(&reason);
    if (profile.empty()) {
        WriteLog(L"kept %s: %s", product.c_str(), reason.c_str());
        return false;
    }
    if (base::IsStrictlyInside(known.place, profile)) return true;
    WriteLog(L"kept %s: it is not in this user's profile %s", product.c_str(), profile.c_str());
    return false;
}

enum class Found { kNothing, kFolder, kFile, kLink, kRefused };

// What is at name in a held folder, opened as itself: a folder or file is held in entry when its
// final path is the parent's joined with name. kRefused is logged.
Found OpenEntry(const HeldFolder& parent, const wchar_t* name, HeldFolder& entry) {
    std::wstring path = base::JoinPath(parent.place, name);
    DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Found::kNothing;
    if (IsReparsePoint(attributes)) return Found::kLink;
    entry.handle.Reset(::CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareNoDelete, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    FILE_BASIC_INFO basic = {};
    if (!entry.handle || !::GetFileInformationByHandleEx(entry.handle.Get(), FileBasicInfo, &basic, sizeof(basic))) {
        WriteLog(L"kept %s: it cannot be opened as itself, error=%lu", path.c_str(), ::GetLastError());
        return Found::kRefused;
    }
    if (IsReparsePoint(basic.FileAttributes)) return Found::kLink;
    entry.place = FinalPathOf(entry.handle.Get());
    if (!SamePathText(entry.place, path)) {
        // Where a system opens a link as its target, the final path is what tells.
        WriteLog(L"kept %s: it leads to %s, not to itself", path.c_str(),
                 entry.place.empty() ? L"an unknown place" : entry.place.c_str());
        return Found::kRefused;
    }
    return (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Found::kFolder : Found::kFile;
}

// Removes the link at path itself: opened as itself, it must be a link whose final path is that
// very path, and it is deleted through that handle. What it leads to is never opened for removal.
void RemoveLinkItself(const std::wstring& path) {
    WriteLog(L"%s is a link: the link is removed, not what it leads to", path.c_str());
    base::UniqueFile link(::CreateFileW(ExtendedPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO basic = {};
    std::wstring reached = link ? FinalPathOf(link.Get()) : std::wstring();
    bool itself = link && ::GetFileInformationByHandleEx(link.Get(), FileBasicInfo, &basic, sizeof(basic)) &&
                  IsReparsePoint(basic.FileAttributes) && SamePathText(reached, path);
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    if (itself && ::SetFileInformationByHandle(link.Get(), FileDispositionInfo, &disposition, sizeof(disposition)))
        return;
    WriteLog(L"kept the link %s: what opens there is %s, not the link itself", path.c_str(),
             itself            ? L"the link, which refuses its deletion"
             : reached.empty() ? L"nothing"
                               : reached.c_str());
}

// Removes what OpenEntry found at path: a folder or file with everything in it, a link as itself.
// The folder holding it stays held meanwhile, so the removal's scope is where it was judged.
void RemoveFound(Found found, const std::wstring& path, HeldFolder& entry) {
    entry.handle.Reset();  // the removal opens it for deletion
    if (found == Found::kLink)
        RemoveLinkItself(path);
    else if (found == Found::kFolder || found == Found::kFile)
        DeleteDirectoryTree(path.c_str());
}

}  // namespace

void RemoveUserDataFolder(UserDataFolder folder) {
    HeldFolder known;
    if (!HoldKnownFolder(folder == UserDataFolder::kRoamingData ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData,
                         known))
        return;
    std::wstring productPath = base::JoinPath(known.place, kProductCode);
    HeldFolder product;
    Found found = OpenEntry(known, kProductCode, product);
    if (folder != UserDataFolder::kCefCache) {
        RemoveFound(found, productPath, product);
        return;
    }
    if (found == Found::kLink) {
        // Its removal, as a link, is the data removal's to decide.
        WriteLog(L"kept %s: it is a link, and no %s is looked for through it", productPath.c_str(), kCefCacheFolder);
        return;
    }
    if (found != Found::kFolder) return;
    std::wstring cachePath = base::JoinPath(product.place, kCefCacheFolder);
    HeldFolder cache;
    RemoveFound(OpenEntry(product, kCefCacheFolder, cache), cachePath, cache);
}
