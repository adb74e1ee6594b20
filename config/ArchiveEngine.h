#pragma once
// The 7-Zip engine library that the product installs beside the uninstaller: loaded once, used
// to extract the embedded configuration archive.
#include <windows.h>

#include "base/Owners.h"

class CArchiveEngine {
public:
    CArchiveEngine() = default;
    CArchiveEngine(const CArchiveEngine&) = delete;
    CArchiveEngine& operator=(const CArchiveEngine&) = delete;

    // 1 when a library is held already or path loads.
    BOOL Load(const wchar_t* path);
    // Extracts every item of a 7z archive below folder: 0 on success, -1 on any failure.
    int Extract(const wchar_t* archivePath, const wchar_t* folder) const;
    // The same from an archive file the caller holds open (read from its start; the handle stays
    // the caller's), so that nothing can replace the file between writing and reading it.
    int Extract(HANDLE archiveFile, const wchar_t* folder) const;

private:
    int ExtractFile(base::UniqueFile file, const wchar_t* folder) const;

    base::UniqueModule module_;
};

// The process's engine: loaded by the start-up check, never unloaded.
BOOL LoadArchiveEngine(const wchar_t* path);
int ExtractArchive(const wchar_t* archivePath, const wchar_t* folder);
int ExtractArchive(HANDLE archiveFile, const wchar_t* folder);
