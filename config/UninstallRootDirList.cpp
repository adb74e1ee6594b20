/*
 * Fills a map keyed by upper-cased name from a root-directory XML list and answers count, indexed,
 * removal and membership queries from it, so names compare case-insensitively. A resource list is
 * first written to a temporary file, read through LoadFromFile, then deleted.
 */
#include "config/UninstallRootDirList.h"

#include "base/Owners.h"
#include "base/Text.h"
#include "config/ResourceUnpack.h"
#include "config/XMLArchive.h"

using base::UpperCase;

BOOL CUninstallRootDirList::LoadFromResource(HINSTANCE instance, const wchar_t* name, const wchar_t* type) {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!FindResourceBytes(instance, name, type, bytes, size)) return FALSE;

    std::wstring path;
    if (!MakeTempName(path)) return FALSE;
    {
        // CREATE_NEW refuses an existing file, and the scope closes the handle before LoadFromFile
        // reopens the path.
        base::UniqueFile file(
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!file) return FALSE;
        DWORD written = 0;
        if (!::WriteFile(file.Get(), bytes, size, &written, nullptr) || written != size) {
            file.Reset();
            ::DeleteFileW(path.c_str());
            return FALSE;
        }
    }
    BOOL loadedList = LoadFromFile(path.c_str());
    ::DeleteFileW(path.c_str());
    return loadedList;
}

BOOL CUninstallRootDirList::LoadFromFile(const wchar_t* path) {
    if (!path) return FALSE;
    CXMLArchive archive;
    if (FAILED(archive.Open(path))) return FALSE;
    // Cleared only after a successful open, so a failed load keeps the previous entries.
    entries_.clear();
    CXMLArchiveItem dirs = archive.SelectItem(L"RootDirFiles/Dir");
    if (!dirs.IsEmpty()) AddSection(dirs, 1);
    CXMLArchiveItem files = archive.SelectItem(L"RootDirFiles/File");
    // Files are added after directories, so a name in both sections ends up as a file entry.
    if (!files.IsEmpty()) AddSection(files, 0);
    return TRUE;
}

void CUninstallRootDirList::AddSection(const CXMLArchiveItem& section, int kind) {
    CXMLArchiveItemList items = section.Descendants(L"Item");
    for (int i = 0; i < items.Count(); ++i) {
        CXMLArchiveItem item = items.Item(i);
        Entry entry{std::wstring(), kind, 0};
        item.GetString(L"Name", entry.name);
        item.GetInt(L"optional", entry.optional, 0);
        entries_[UpperCase(entry.name.c_str())] = entry;
    }
}

int CUninstallRootDirList::GetCount() { return static_cast<int>(entries_.size()); }

BOOL CUninstallRootDirList::GetAt(int index, RootDirEntry* entry) {
    if (!entry || index < 0 || index >= GetCount()) return FALSE;
    // Indexes follow the map's key order, sorted upper-cased names rather than list order, and
    // each call walks from the start.
    auto it = entries_.begin();
    std::advance(it, index);
    *entry = RootDirEntry{};
    // The record is zeroed and at most 259 characters are copied, so the name always ends in a
    // terminator; longer names are cut short.
    wcsncpy(entry->name, it->second.name.c_str(), 259);
    entry->kind = it->second.kind;
    entry->optional = it->second.optional;
    return TRUE;
}

BOOL CUninstallRootDirList::Remove(const wchar_t* name) {
    if (!name) return FALSE;
    entries_.erase(UpperCase(name));
    return TRUE;
}

BOOL CUninstallRootDirList::Contains(const wchar_t* name) {
    if (!name) return FALSE;
    return entries_.count(UpperCase(name)) != 0;
}
