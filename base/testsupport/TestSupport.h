#pragma once
// Helpers shared by every subsystem's tests: private folders, file bytes, child processes.
// Test messages show wide text through base::WideToUtf8 (base/Text.h).
#include <windows.h>

#include <string>
#include <vector>

#include "base/Owners.h"
#include "base/Text.h"

namespace testing_support {

// A fresh folder under the temporary directory, removed with its content at the end of the scope.
class TempFolder {
public:
    explicit TempFolder(const wchar_t* tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return path_; }  // ends in a backslash

private:
    std::wstring path_;
};

// Removes a folder with everything below it by a plain walk (links removed, not entered).
void RemoveTree(const std::wstring& directory);

std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// Writes a file, creating its folders; a failure fails the running test.
void MakeFile(const std::wstring& path, const std::string& content = "x");
// Whether a folder can be read and holds nothing.
bool IsEmptyFolder(const std::wstring& folder);

// Folder of the running test executable, with a trailing backslash.
std::wstring ExecutableDirectory();

// Starts a program with TMP and TEMP pointing at tempDir (or our own environment when tempDir is
// empty); answers its process handle, empty when it could not be started.
base::UniqueHandle StartProcess(const std::wstring& program, const std::wstring& arguments,
                                const std::wstring& tempDir = std::wstring());
// The process's exit code, or -1 when it did not end within timeoutMs (it is then terminated).
int WaitForExitCode(HANDLE process, DWORD timeoutMs);

// The visible dialog ("#32770") of that process, waited for up to timeoutMs; null when none came.
HWND WaitForProcessDialog(DWORD processId, DWORD timeoutMs);

// Expects the DACL of a folder made for the elevated process: protected (nothing inherited), full
// control for Administrators and SYSTEM, read and execute for the current user, nothing else.
void ExpectPrivateDacl(PSECURITY_DESCRIPTOR descriptor);
// The same for the DACL a folder has on disk. Wine keeps no DACL given at creation (see
// docs/wine-notes.md): there it answers false without checking, so the caller can say so.
bool ExpectPrivateFolderDacl(const std::wstring& folder);
// The same for a holding folder's DACL: Administrators and SYSTEM only, the user not even reading.
void ExpectHoldingDacl(PSECURITY_DESCRIPTOR descriptor);
bool ExpectHoldingFolderDacl(const std::wstring& folder);
// Whether the tests run under Wine.
bool RunningUnderWine();

// Registry links. The kernel's name of an open key ("\REGISTRY\USER\S-…\Software\…"), as a link
// names its target; empty when the system does not answer.
std::wstring RegistryKernelName(HKEY key);
// A volatile registry link at subKey (view: KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0) to the key of
// that kernel name, the missing keys on its way made as ordinary keys; false when it could not be
// made.
bool MakeRegistryLink(HKEY root, REGSAM view, const wchar_t* subKey, const std::wstring& targetKernelName);
// Deletes the key at subKey itself, a link as the link: the registry functions delete by name and
// would reach the link's target instead.
void DeleteRegistryKeyItself(HKEY root, REGSAM view, const wchar_t* subKey);

}  // namespace testing_support
