#pragma once
// The setup project embedded in the uninstaller: unpacked and read once at start-up, then
// answered from fixed-size records.
#include <windows.h>

#include <string>

#include "base/Owners.h"
#include <vector>

#include "config/UninstallRootDirList.h"

class CXMLArchive;

struct SetupCloseProgram {
    wchar_t windowClass[200];
    UINT32 message;
    INT32 wParam;
    INT32 lParam;
    INT32 timeout;
};

struct SetupProgram {
    wchar_t fileName[260];
    wchar_t type[260];
    wchar_t funcName[260];
    wchar_t para[260];
    wchar_t cmdline[260];
    wchar_t signType[260];
    INT32 waitTime;
    INT32 sync;
};

struct SetupRundll {
    wchar_t fileName[260];
    wchar_t entry[260];
    wchar_t cmdline[260];
    INT32 waitTime;
};

// The slot order is fixed; placeholders keep their slots on purpose: append new operations, never
// reorder or delete one.
class ISetupConfig {
public:
    virtual BOOL Init(HINSTANCE instance, const wchar_t* resourceName, const wchar_t* resourceType,
                      const wchar_t* projectFileName) = 0;
    virtual int GetMinimizeSpace() = 0;
    virtual IUninstallRootDirList* GetRootDirList() = 0;
    virtual BOOL GetVersion(wchar_t* buffer, int size) = 0;
    virtual BOOL GetMainApp(wchar_t* buffer, int size) = 0;
    virtual HKEY GetRegRoot() = 0;
    virtual BOOL GetRegSubKey(wchar_t* buffer, int size) = 0;
    virtual BOOL GetRegValue(wchar_t* buffer, int size) = 0;
    virtual int GetCloseProgramCount() = 0;
    virtual BOOL GetCloseProgram(int index, SetupCloseProgram* record) = 0;
    virtual BOOL GetCheckFile(int index, wchar_t* buffer, int size) = 0;
    virtual int GetCheckFileCount() = 0;
    virtual BOOL GetInstProgram(int index, SetupProgram* record) = 0;
    virtual int GetInstProgramCount() = 0;
    virtual BOOL GetUninstProgram(int index, SetupProgram* record) = 0;
    virtual int GetUninstProgramCount() = 0;
    virtual int GetFileCount() = 0;
    // The rundll items for this system's bitness, in project order.
    virtual const std::vector<SetupRundll>& RundllItems() const = 0;
};

class CSetupConfig : public ISetupConfig {
public:
    CSetupConfig() = default;
    virtual ~CSetupConfig();  // removes the unpack folder
    CSetupConfig(const CSetupConfig&) = delete;
    CSetupConfig& operator=(const CSetupConfig&) = delete;
    virtual void Release() { delete this; }

    BOOL Init(HINSTANCE instance, const wchar_t* resourceName, const wchar_t* resourceType,
              const wchar_t* projectFileName) override;
    int GetMinimizeSpace() override { return minimizeSpace_; }
    IUninstallRootDirList* GetRootDirList() override { return &rootDirList_; }
    BOOL GetVersion(wchar_t* buffer, int size) override { return CopyOut(version_, buffer, size); }
    BOOL GetMainApp(wchar_t* buffer, int size) override { return CopyOut(mainApp_, buffer, size); }
    HKEY GetRegRoot() override { return regRoot_; }
    BOOL GetRegSubKey(wchar_t* buffer, int size) override { return CopyOut(regSubKey_, buffer, size); }
    BOOL GetRegValue(wchar_t* buffer, int size) override { return CopyOut(regValue_, buffer, size); }
    int GetCloseProgramCount() override { return static_cast<int>(closePrograms_.size()); }
    BOOL GetCloseProgram(int index, SetupCloseProgram* record) override;
    BOOL GetCheckFile(int index, wchar_t* buffer, int size) override;
    int GetCheckFileCount() override { return static_cast<int>(checkFiles_.size()); }
    BOOL GetInstProgram(int index, SetupProgram* record) override;
    int GetInstProgramCount() override { return static_cast<int>(instPrograms_.size()); }
    BOOL GetUninstProgram(int index, SetupProgram* record) override;
    int GetUninstProgramCount() override { return static_cast<int>(uninstPrograms_.size()); }
    int GetFileCount() override { return fileCount_; }

    // Reads a project file; the rundll items kept are those for this system's bitness.
    BOOL LoadProject(const wchar_t* path);
    BOOL LoadProject(const wchar_t* path, BOOL is64BitSystem);

    const std::vector<SetupRundll>& RundllItems() const override { return rundlls_; }
    const std::wstring& UnpackFolder() const { return unpackFolder_; }
    const std::wstring& RootDirListPath() const { return rootDirListPath_; }
    const std::wstring& FileListPath() const { return fileListPath_; }

private:
    static BOOL CopyOut(const std::wstring& value, wchar_t* buffer, int size);
    void ReadClosePrograms(const CXMLArchive& archive);
    void ReadRundlls(const CXMLArchive& archive, BOOL is64BitSystem);
    void ReadUninstPrograms(const CXMLArchive& archive);

    std::vector<SetupCloseProgram> closePrograms_;
    std::vector<std::wstring> checkFiles_;    // never filled: install-time only
    std::vector<SetupProgram> instPrograms_;  // never filled: install-time only
    std::vector<SetupProgram> uninstPrograms_;
    std::vector<SetupRundll> rundlls_;
    int minimizeSpace_ = 100;
    HKEY regRoot_ = HKEY_LOCAL_MACHINE;
    std::wstring regSubKey_;
    std::wstring regValue_;
    std::wstring version_;
    std::wstring mainApp_;
    std::wstring rootDirListPath_;
    std::wstring unpackFolder_;
    // Held from its making until it is removed: the user owns the temporary directory and could
    // otherwise rename it and put a forged project in its place between the unpack and the reads.
    base::UniqueFile unpackHold_;
    std::wstring fileListPath_;
    int fileCount_ = 200;
    CUninstallRootDirList rootDirList_;
};

// "HKEY_CURRENT_USER" and the other root names, in any case; anything else is HKLM.
HKEY MapRegRootName(const std::wstring& name);
// "WM_CLOSE", "WM_QUIT", "WM_COMMAND" (exact case); anything else is WM_CLOSE.
UINT32 MapMessageName(const std::wstring& name);
// Removes a folder and everything below it; reparse points are unlinked, never entered.
BOOL RemoveFolderTree(const std::wstring& folder);
