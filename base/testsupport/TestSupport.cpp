/*
 * Provides the tests' file, process, window and registry helpers. TempFolder makes a uniquely
 * named folder under the temporary directory and clears it with RemoveTree when it goes out of
 * scope. StartProcess and WaitForExitCode start a child with its own TMP and TEMP and collect its
 * exit code. The DACL checks compare a descriptor (or, outside Wine, the one on disk) with the
 * fixed entries for administrators, SYSTEM and optionally the current user. The registry helpers
 * make and remove volatile registry links named by kernel path.
 */
#include "base/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <memory>

#include "base/DirectoryWalk.h"
#include "base/Module.h"
#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/Text.h"

namespace testing_support {

// A plain walk rather than the shell's delete: Wine's shell delete, given a tree with a path of
// MAX_PATH characters or more, goes on in the current directory. Links are removed, not entered.
void RemoveTree(const std::wstring& directory) {
    std::wstring dir = directory;
    // A trailing backslash is dropped so that the walk's pattern and the final RemoveDirectoryW
    // get a plain path; TempFolder's paths end in one.
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    base::ForEachEntry(dir, L"*", [](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ::DeleteFileW(path.c_str());
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            ::RemoveDirectoryW(path.c_str());
        else
            RemoveTree(path);
    });
    ::RemoveDirectoryW(dir.c_str());
}

// The name joins the tag, the process id and a per-process counter, for example
// "uninst-test-private-1234-1\", so folders differ within one process and across parallel test
// processes. The path keeps its trailing backslash so callers append names directly.
TempFolder::TempFolder(const wchar_t* tag) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    wchar_t name[128];
    _snwprintf(name, 127, L"uninst-test-%s-%lu-%ld\\", tag, ::GetCurrentProcessId(), ::InterlockedIncrement(&counter));
    // _snwprintf leaves no terminator when it truncates, so the last slot is set by hand.
    name[127] = L'\0';
    path_ = std::wstring(temp) + name;
    // A leftover from an earlier process that had the same id is cleared before the folder is
    // made.
    RemoveTree(path_);
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    Logger().CloseFile();  // a test may have pointed the process log into the folder
    RemoveTree(path_);
}

// A missing or unreadable file gives an empty string, the same as an empty file; the deleter
// closes the file on every return.
std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), fclose);
    if (!file) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file.get())) > 0) bytes.append(buffer, n);
    return bytes;
}

// False when the file cannot be opened or fewer bytes than given are written.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"wb"), fclose);
    return file && fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// A folder that cannot be listed (missing, or not a folder) counts as not empty; only "." and ".."
// may appear.
bool IsEmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return false;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) return false;
    } while (::FindNextFileW(find.Get(), &data));
    return true;
}

// Parent folders up to the last backslash are made first; their result is ignored since they may
// already exist, and a failed write is a non-fatal test failure.
void MakeFile(const std::wstring& path, const std::string& content) {
    ::SHCreateDirectoryExW(nullptr, path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    if (!WriteFileBytes(path, content)) ADD_FAILURE() << "cannot write " << base::WideToUtf8(path);
}

bool FileExists(const std::wstring& path) { return base::PathExists(path); }

std::wstring ExecutableDirectory() { return base::JoinPath(base::ModuleDirectory(), L""); }

base::UniqueHandle StartProcess(const std::wstring& program, const std::wstring& arguments,
                                const std::wstring& tempDir) {
    // The child's environment: ours, with TMP and TEMP replaced.
    std::vector<wchar_t> block;
    // An empty tempDir leaves the block empty, so a null environment is passed and the child
    // inherits ours unchanged.
    if (!tempDir.empty()) {
        wchar_t* env = ::GetEnvironmentStringsW();
        for (const wchar_t* entry = env; *entry; entry += wcslen(entry) + 1) {
            if (_wcsnicmp(entry, L"TMP=", 4) == 0 || _wcsnicmp(entry, L"TEMP=", 5) == 0) continue;
            // Entries are copied with their own terminator; the block as a whole ends with one
            // extra L'\0' pushed after the new TMP and TEMP entries.
            block.insert(block.end(), entry, entry + wcslen(entry) + 1);
        }
        ::FreeEnvironmentStringsW(env);
        for (const wchar_t* name : {L"TMP=", L"TEMP="}) {
            std::wstring entry = name + tempDir;
            block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
        }
        block.push_back(L'\0');
    }
    // Quoting keeps a program path with spaces as one argument. CreateProcessW may write into the
    // command line, hence the mutable buffer.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          block.empty() ? nullptr : block.data(), nullptr, &startup, &info))
        return base::UniqueHandle();
    // Held only so the thread handle is closed when the function returns.
    base::UniqueHandle thread(info.hThread);  // not needed
    return base::UniqueHandle(info.hProcess);
}

int WaitForExitCode(HANDLE process, DWORD timeoutMs) {
    if (!process) return -1;
    // On timeout or a failed wait the child is terminated with code 1, and -1 is returned, as it
    // is for a null handle.
    if (::WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 1);
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

bool RunningUnderWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version; Windows' does not.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

namespace {

void ExpectFolderDacl(PSECURITY_DESCRIPTOR descriptor, bool userReads);

bool ExpectFolderDaclOnDisk(const std::wstring& folder, bool userReads) {
    // Under Wine this returns false without checking, and the callers print a note instead.
    if (RunningUnderWine()) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    base::UniqueLocalMem owner(descriptor);
    if (descriptor) ExpectFolderDacl(descriptor, userReads);
    return true;
}

}  // namespace

bool ExpectPrivateFolderDacl(const std::wstring& folder) { return ExpectFolderDaclOnDisk(folder, true); }
bool ExpectHoldingFolderDacl(const std::wstring& folder) { return ExpectFolderDaclOnDisk(folder, false); }
void ExpectPrivateDacl(PSECURITY_DESCRIPTOR descriptor) { ExpectFolderDacl(descriptor, true); }
void ExpectHoldingDacl(PSECURITY_DESCRIPTOR descriptor) { ExpectFolderDacl(descriptor, false); }

namespace {

// Requires a present, non-null, protected DACL holding only allow entries inherited by files and
// subfolders. Administrators and SYSTEM get full access; with userReads the process user also gets
// read and execute, giving 3 entries rather than 2.
void ExpectFolderDacl(PSECURITY_DESCRIPTOR descriptor, bool userReads) {
    ASSERT_NE(descriptor, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << "a null DACL lets everybody in";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "inherits from the temporary directory";

    BYTE adminsSid[SECURITY_MAX_SID_SIZE], systemSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(adminsSid);
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsSid, &size));
    size = sizeof(systemSid);
    ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &size));
    HANDLE rawToken = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken));
    base::UniqueHandle token(rawToken);
    BYTE userBuffer[256];
    ASSERT_TRUE(::GetTokenInformation(token.Get(), TokenUser, userBuffer, sizeof(userBuffer), &size));
    PSID userSid = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;

    EXPECT_EQ(dacl->AceCount, userReads ? 3u : 2u);
    int admins = 0, system = 0, user = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The assertion returns from the loop before an entry of another type is read through the
        // allow-entry layout.
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
            << i;
        PSID sid = &allowed->SidStart;
        wchar_t* sidText = nullptr;
        ::ConvertSidToStringSidW(sid, &sidText);
        base::UniqueLocalMem sidOwner(sidText);
        SCOPED_TRACE(base::WideToUtf8(sidText ? sidText : L"?") + " mask " + std::to_string(allowed->Mask));
        if (::EqualSid(sid, adminsSid)) {
            ++admins;
            EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        } else if (::EqualSid(sid, systemSid)) {
            ++system;
            EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        } else if (::EqualSid(sid, userSid)) {
            ++user;
            EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
        } else {
            ADD_FAILURE() << "an entry for somebody else";
        }
    }
    // Each SID is counted, so a duplicate fails here even when the total entry count matches.
    EXPECT_EQ(admins, 1);
    EXPECT_EQ(system, 1);
    EXPECT_EQ(user, userReads ? 1 : 0);
}

}  // namespace

// Polls every 100 ms for a visible top-level window of the standard dialog class owned by the
// process. Only sleep time is counted: with a timeout of 250 it enumerates at 0, 100, 200 and 300,
// then gives up and returns null.
HWND WaitForProcessDialog(DWORD processId, DWORD timeoutMs) {
    struct Search {
        DWORD process;
        HWND found;
    } search = {processId, nullptr};
    for (DWORD waited = 0; !search.found; waited += 100) {
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                // Longer class names are truncated to 15 characters, which cannot match "#32770".
                wchar_t name[16] = {};
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                ::GetClassNameW(window, name, 16);
                if (owner != s->process || std::wcscmp(name, L"#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found || waited >= timeoutMs) break;
        ::Sleep(100);
    }
    return search.found;
}

std::wstring RegistryKernelName(HKEY key) {
    using QueryKeyFn = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = base::NtdllEntry<QueryKeyFn>("NtQueryKey");
    std::vector<BYTE> buffer(4096);
    ULONG length = 0;
    const int kKeyNameInformation = 3;
    if (!query || query(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length) != 0)
        return std::wstring();
    // The key name information starts with the name's length in bytes, followed by the name
    // without a terminator. An NTSTATUS other than zero, or a missing export, gives an empty name.
    ULONG bytes = *reinterpret_cast<ULONG*>(buffer.data());
    return std::wstring(reinterpret_cast<wchar_t*>(buffer.data() + sizeof(ULONG)), bytes / sizeof(wchar_t));
}

bool MakeRegistryLink(HKEY root, REGSAM view, const wchar_t* subKey, const std::wstring& targetKernelName) {
    // The keys on the way are made first as ordinary keys: made by the link's volatile creation they
    // would be volatile too, and a volatile key takes no ordinary sub-key for as long as it lives
    // (the next test's ordinary key there would be refused).
    const std::wstring path = subKey;
    const size_t slash = path.rfind(L'\\');
    base::CRegistryKey parent;
    if (slash != std::wstring::npos &&
        parent.Create(root, path.substr(0, slash).c_str(), KEY_CREATE_SUB_KEY | view) != ERROR_SUCCESS)
        return false;
    base::CRegistryKey link;
    // The target is stored in kernel form without a terminator, as RegistryKernelName returns it.
    // The link is volatile, and the result is false if either step fails.
    return link.Create(root, subKey, KEY_ALL_ACCESS | KEY_CREATE_LINK | view,
                       REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE) == ERROR_SUCCESS &&
           link.SetValue(L"SymbolicLinkValue", REG_LINK, targetKernelName.data(),
                         static_cast<DWORD>(targetKernelName.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void DeleteRegistryKeyItself(HKEY root, REGSAM view, const wchar_t* subKey) {
    base::CRegistryKey key;
    // REG_OPTION_OPEN_LINK opens the link key itself rather than its target, so only the link is
    // deleted. A key that cannot be opened is left alone without notice.
    if (key.Open(root, subKey, KEY_QUERY_VALUE | DELETE | view, REG_OPTION_OPEN_LINK) == ERROR_SUCCESS)
        key.DeleteHeldKey();
}

}  // namespace testing_support
