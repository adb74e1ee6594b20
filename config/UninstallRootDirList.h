#pragma once
// The names the product installed at the top level of its installation directory: only these
// (and signed entries) may be removed there.
#include <windows.h>

#include <map>
#include <string>

class CXMLArchiveItem;

struct RootDirEntry {
    wchar_t name[260];
    INT32 kind;  // 1: directory, 0: file
    INT32 optional;
};

// The slot order is fixed; placeholders keep their slots on purpose: append new operations, never
// reorder or delete one.
class IUninstallRootDirList {
public:
    virtual BOOL LoadFromResource(HINSTANCE instance, const wchar_t* name, const wchar_t* type) = 0;
    virtual BOOL LoadFromFile(const wchar_t* path) = 0;
    virtual int GetCount() = 0;
    virtual BOOL GetAt(int index, RootDirEntry* entry) = 0;
    virtual BOOL Remove(const wchar_t* name) = 0;
    virtual BOOL Contains(const wchar_t* name) = 0;
    virtual ~IUninstallRootDirList() = default;
};

class CUninstallRootDirList : public IUninstallRootDirList {
public:
    CUninstallRootDirList() = default;
    CUninstallRootDirList(const CUninstallRootDirList&) = delete;
    CUninstallRootDirList& operator=(const CUninstallRootDirList&) = delete;

    BOOL LoadFromResource(HINSTANCE instance, const wchar_t* name, const wchar_t* type) override;
    BOOL LoadFromFile(const wchar_t* path) override;
    int GetCount() override;
    BOOL GetAt(int index, RootDirEntry* entry) override;
    BOOL Remove(const wchar_t* name) override;
    BOOL Contains(const wchar_t* name) override;

private:
    struct Entry {
        std::wstring name;
        int kind;
        int optional;
    };
    void AddSection(const CXMLArchiveItem& section, int kind);

    std::map<std::wstring, Entry> entries_;  // key: the name upper-cased
};
