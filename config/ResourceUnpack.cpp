/*
 * Writes the executable's embedded archive resource to a new temporary file and extracts it into a
 * new temporary folder. Load finds the resource's bytes in the mapped image. Unpack names the file
 * and the folder with MakeTempName, writes the file with WriteArchiveFile, creates the held
 * private folder, and has ExtractArchive read the still-open file. Load must succeed before
 * Unpack, which otherwise answers FALSE.
 */
#include "config/ResourceUnpack.h"

#include <shlobj.h>

#include <cwchar>

#include "base/TempFolders.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "config/ArchiveEngine.h"

namespace {

constexpr DWORD kChunkSize = 4096;
constexpr int kNameAttempts = 10;

GUID NewGuid() {
    GUID guid{};
    ::CoCreateGuid(&guid);
    return guid;
}

}  // namespace

std::wstring FormatTempGuidName(const GUID& g) {
    wchar_t name[64];
    // The full name takes 42 characters, well within 63. _snwprintf leaves no terminator when it
    // cuts the text, so one is written at position 63.
    _snwprintf(name, 63, L"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}.tmp", static_cast<unsigned>(g.Data1),
               g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
               g.Data4[7]);
    name[63] = L'\0';
    return name;
}

BOOL MakeTempName(std::wstring& path, GUID (*nextGuid)()) {
    wchar_t temp[1024];
    DWORD length = ::GetTempPathW(1024, temp);
    // GetTempPathW answers the needed size when the buffer is too small, so an answer of 1024 or
    // more means the path did not fit.
    if (length == 0 || length >= 1024) return FALSE;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::wstring candidate = std::wstring(temp, length) + FormatTempGuidName(nextGuid());
        if (!base::PathExists(candidate)) {
            path = candidate;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL MakeTempName(std::wstring& path) { return MakeTempName(path, NewGuid); }

bool FindResourceBytes(HINSTANCE instance, const wchar_t* name, const wchar_t* type, const BYTE*& bytes, DWORD& size) {
    HRSRC resource = ::FindResourceW(instance, name, type);
    if (!resource) return false;
    DWORD length = ::SizeofResource(instance, resource);
    HGLOBAL loaded = ::LoadResource(instance, resource);
    const void* locked = loaded ? ::LockResource(loaded) : nullptr;
    if (!locked || length == 0) return false;
    bytes = static_cast<const BYTE*>(locked);
    size = length;
    return true;
}

BOOL CResourceUnpack::Load(HINSTANCE instance, const wchar_t* name, const wchar_t* type) {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    // Larger resources are refused because size_ is an int.
    if (!FindResourceBytes(instance, name, type, bytes, size) || size > 0x7FFFFFFF) return FALSE;
    bytes_ = bytes;
    size_ = static_cast<int>(size);
    return TRUE;
}

base::UniqueFile CResourceUnpack::WriteArchiveFile(const std::wstring& path) const {
    // Shared for reading only, and kept open until the extraction is done: nobody can change,
    // replace or delete the bytes between writing and reading them.
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return file;
    // Straight from the mapped image through one small buffer; a short file fails the extraction.
    BYTE chunk[kChunkSize];
    // Example: 10000 bytes go out as 4096, 4096 and 1808. A failed or short write stops the loop,
    // and the file is still answered.
    for (int offset = 0; offset < size_;) {
        DWORD left = static_cast<DWORD>(size_ - offset);
        DWORD piece = left < kChunkSize ? left : kChunkSize;
        memcpy(chunk, bytes_ + offset, piece);
        DWORD written = 0;
        if (!::WriteFile(file.Get(), chunk, piece, &written, nullptr) || written != piece) break;
        offset += static_cast<int>(piece);
    }
    return file;
}

BOOL CResourceUnpack::Unpack(std::wstring& folder) {
    base::UniqueFile held;
    return Unpack(folder, held);
}

BOOL CResourceUnpack::Unpack(std::wstring& folder, base::UniqueFile& held) {
    if (!bytes_) return FALSE;
    std::wstring archivePath;
    if (!MakeTempName(archivePath)) return FALSE;
    // Deleted twice on purpose (the established sequence); with a fresh name both calls find nothing.
    ::DeleteFileW(archivePath.c_str());
    ::DeleteFileW(archivePath.c_str());
    base::UniqueFile archive = WriteArchiveFile(archivePath);
    if (!archive) return FALSE;

    std::wstring target;
    if (!MakeTempName(target)) return FALSE;
    base::UniqueFile targetHold = CreateHeldPrivateFolder(target, IsProcessElevated());
    if (!targetHold) return FALSE;
    // The extraction reads through the handle kept open since writing, so the file is read just as
    // it was written.
    if (ExtractArchive(archive.Get(), target.c_str()) == -1) return FALSE;
    // The archive is closed before DeleteFileW: it was opened without delete sharing and could not
    // be removed while open.
    archive.Reset();
    folder = target;
    // folder and held change only on success; on an early return the folder's hold is closed with
    // targetHold.
    held = std::move(targetHold);
    ::DeleteFileW(archivePath.c_str());
    return TRUE;
}
