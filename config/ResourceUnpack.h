#pragma once
// The configuration archive embedded in the executable, written to a temporary file and
// extracted into a fresh temporary folder.
#include <windows.h>

#include <string>

#include "base/Owners.h"

class CResourceUnpack {
public:
    CResourceUnpack() = default;
    virtual ~CResourceUnpack() = default;
    CResourceUnpack(const CResourceUnpack&) = delete;
    CResourceUnpack& operator=(const CResourceUnpack&) = delete;

    // Finds and locks the resource; 0 when it is missing or cannot be loaded.
    BOOL Load(HINSTANCE instance, const wchar_t* name, const wchar_t* type);
    // Extracts the loaded archive into a new folder and sets folder to its path. On a failed
    // extraction the temporary archive file and the folder stay where they are.
    BOOL Unpack(std::wstring& folder);
    // The same, answering the folder held (base/TempFolders.h) from its making on.
    BOOL Unpack(std::wstring& folder, base::UniqueFile& held);
    // Writes the loaded bytes to a new file at path and answers it open, shared for reading only.
    base::UniqueFile WriteArchiveFile(const std::wstring& path) const;

private:
    const BYTE* bytes_ = nullptr;  // in the module's mapped image, not owned
    int size_ = 0;
};

// The bytes of a resource in the module's mapped image; false when it is missing or empty.
bool FindResourceBytes(HINSTANCE instance, const wchar_t* name, const wchar_t* type, const BYTE*& bytes, DWORD& size);

// A braced GUID name followed by ".tmp" in the user's temporary directory that does not exist
// yet; 0 after ten names that all exist.
BOOL MakeTempName(std::wstring& path);
// The same with the GUIDs taken from nextGuid, for the tests.
BOOL MakeTempName(std::wstring& path, GUID (*nextGuid)());
// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}.tmp": the third group in lower case.
std::wstring FormatTempGuidName(const GUID& guid);
