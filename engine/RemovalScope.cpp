/*
 * Walks and opens entries below an installation directory strictly one name at a time. The
 * constructor keeps the directory's handle only when its final path matches the place the caller
 * judged. OpenFile splits a relative name, reuses the folder handles of the previous call that
 * share its leading components, and opens each further folder from the one above. It then opens
 * the last component exclusively for deletion. ReadFolder lists a folder handle through
 * NtQueryDirectoryFile, looked up once.
 */
#include "engine/RemovalScope.h"

#include <winternl.h>

#include "base/Module.h"
#include "engine/PathSafety.h"

namespace {

using NtQueryDirectoryFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG,
                                                  BOOLEAN, PUNICODE_STRING, BOOLEAN);

NtQueryDirectoryFileCall NtQueryDirectoryFileEntry() {
    static const NtQueryDirectoryFileCall call = base::NtdllEntry<NtQueryDirectoryFileCall>("NtQueryDirectoryFile");
    return call;
}

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr ULONG kFileFullDirectoryInformation = 2;

// FILE_FULL_DIR_INFORMATION as the system writes it.
struct FullDirectoryEntry {
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime, endOfFile, allocationSize;
    ULONG fileAttributes;
    ULONG fileNameLength;
    ULONG eaSize;
    // fileName is not terminated; fileNameLength counts bytes, so a five-character name has
    // fileNameLength 10.
    WCHAR fileName[1];
};

constexpr NTSTATUS kNameNotFound = kStatusNameNotFound;
constexpr NTSTATUS kPathNotFound = kStatusPathNotFound;

// Also answers true when the attributes cannot be read, so a folder of unknown kind is refused
// like a link.
bool IsLinkOpened(HANDLE handle) {
    FILE_BASIC_INFO basic = {};
    return !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)) ||
           (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool ReadFolder(HANDLE folder, const std::function<void(const std::wstring& name, DWORD attributes)>& fn) {
    NtQueryDirectoryFileCall query = NtQueryDirectoryFileEntry();
    if (!query) return false;
    // One call fills the buffer with as many entries as fit: a few calls for a folder of thousands.
    std::vector<ULONGLONG> buffer(64 * 1024 / sizeof(ULONGLONG));
    std::wstring name;
    // restart is TRUE only on the first query, so listing starts at the folder's first entry;
    // later queries continue after the previous buffer.
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK status = {};
        NTSTATUS result = query(folder, nullptr, nullptr, nullptr, &status, buffer.data(),
                                static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)), kFileFullDirectoryInformation,
                                FALSE, nullptr, restart);
        // kNoMoreFiles is the only normal end; any other negative status answers false, possibly
        // after fn has already seen some entries.
        if (result == kNoMoreFiles) return true;
        if (result < 0) return false;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const FullDirectoryEntry* entry = reinterpret_cast<const FullDirectoryEntry*>(at);
            name.assign(entry->fileName, entry->fileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..") fn(name, entry->fileAttributes);
            // A zero offset ends this buffer, not the folder: the outer loop queries again.
            if (!entry->nextEntryOffset) break;
            at += entry->nextEntryOffset;
        }
    }
}

LONG OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG options,
                  base::UniqueFile& opened) {
    // FILE_OPEN never creates, and FILE_OPEN_REPARSE_POINT is added to whatever options the caller
    // passes.
    return base::NtCreateByName(parent, name, access, 0, share, FILE_OPEN, options | FILE_OPEN_REPARSE_POINT, nullptr,
                                opened);
}

CRemovalScope::CRemovalScope(const std::wstring& directory, const std::wstring& place) {
    base::UniqueFile root(::CreateFileW(ExtendedPath(directory).c_str(),
                                        FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // An empty place leaves the scope closed; case is ignored, so C:\App matches c:\app.
    if (root && !place.empty() && _wcsicmp(FinalPathOf(root.Get()).c_str(), place.c_str()) == 0)
        root_ = std::move(root);
}

CRemovalScope::Opened CRemovalScope::OpenFile(const std::wstring& relative, base::UniqueFile& file) {
    if (!root_) return Opened::kOther;
    std::vector<std::wstring> names;
    for (size_t start = 0;;) {
        size_t end = relative.find(L'\\', start);
        names.push_back(relative.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    // The folders the last name went through are held: a list names a folder's files together.
    size_t kept = 0;
    // After bin\x\a.dll the chain holds bin and x; for bin\y\c.dll kept stops at 1, x is dropped
    // and y is opened from bin's handle. The last name never counts as a folder.
    while (kept < chain_.size() && kept + 1 < names.size() &&
           _wcsicmp(chain_[kept].name.c_str(), names[kept].c_str()) == 0)
        ++kept;
    chain_.resize(kept);
    for (size_t i = kept; i + 1 < names.size(); ++i) {
        Folder folder{names[i], base::UniqueFile()};
        NTSTATUS status =
            OpenRelative(i ? chain_.back().handle.Get() : root_.Get(), names[i], FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_DIRECTORY_FILE, folder.handle);
        // A failure leaves the folders opened so far in chain_, for the next call to reuse.
        if (status == kNameNotFound || status == kPathNotFound) return Opened::kMissing;
        if (status < 0 || IsLinkOpened(folder.handle.Get())) return Opened::kOther;
        chain_.push_back(std::move(folder));
    }
    NTSTATUS status =
        OpenRelative(chain_.empty() ? root_.Get() : chain_.back().handle.Get(), names.back(),
                     DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, FILE_NON_DIRECTORY_FILE, file);
    if (status == kNameNotFound || status == kPathNotFound) return Opened::kMissing;
    return status < 0 ? Opened::kOther : Opened::kFile;
}
