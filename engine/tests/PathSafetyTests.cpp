#include "engine/PathSafety.h"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "base/ProductConstants.h"
#include "base/RegistryKey.h"
#include "base/testsupport/TestSupport.h"
#include "engine/ProgramCalls.h"
#include "engine/tests/HookTestSupport.h"

using base::WideToUtf8;

namespace {

std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

std::wstring Known(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) result = path;
    ::CoTaskMemFree(path);
    return result;
}

std::wstring UserTemp() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    std::wstring path = temp;
    return path.substr(0, path.size() - 1);  // without its separator
}

// The system's own folders and every folder holding one are refused; a product's folder anywhere
// else is accepted, in a profile or AppData too.
TEST(PathSafety, KnownFoldersAndTheFoldersHoldingThemAreRefused) {
    std::wstring profile = Folder(CSIDL_PROFILE), profiles = profile.substr(0, profile.find_last_of(L'\\'));
    std::wstring programData = Folder(CSIDL_COMMON_APPDATA), appData = Folder(CSIDL_APPDATA);
    std::wstring localAppData = Folder(CSIDL_LOCAL_APPDATA), temp = UserTemp();
    std::wstring programFilesX86 = Folder(CSIDL_PROGRAM_FILESX86);
    ASSERT_FALSE(temp.empty());
    const struct {
        std::wstring dir;
        const char* verdict;  // the reason's text, or null: accepted
    } cases[] = {
        {Folder(CSIDL_MYMUSIC), "a system folder"},
        {Folder(CSIDL_MYVIDEO), "a system folder"},
        {Folder(CSIDL_STARTUP), "a system folder"},
        {Folder(CSIDL_COMMON_STARTUP), "a system folder"},
        {Folder(CSIDL_TEMPLATES), "a system folder"},
        {Folder(CSIDL_FAVORITES), "a system folder"},
        {Folder(CSIDL_STARTMENU), "a system folder"},
        {Folder(CSIDL_PROGRAMS), "a system folder"},
        {Known(FOLDERID_SavedGames), "a system folder"},
        {Known(FOLDERID_Links), "a system folder"},
        {Known(FOLDERID_LocalAppDataLow), "a system folder"},
        {localAppData, "a system folder"},
        {appData, "a system folder"},
        {temp, "a system folder"},  // the user's temporary folder
        {programData, "a system folder"},
        {programData + L"\\Microsoft", "a folder holding a system folder"},
        {programData + L"\\Microsoft\\Windows", "a folder holding a system folder"},
        {profile + L"\\AppData", "a folder holding a system folder"},
        {profiles, "the profiles folder"},
        {profile, "a user profile"},
        {profiles + L"\\SomeoneElse", "a user profile"},
        {profiles + L"\\SomeoneElse\\Music", "a system folder of a profile, or a folder holding one"},
        {profiles + L"\\SomeoneElse\\AppData", "a system folder of a profile, or a folder holding one"},
        {profiles + L"\\SomeoneElse\\AppData\\Local\\Temp", "a system folder of a profile, or a folder holding one"},
        {profile + L"\\Vorlix", nullptr},
        {appData + L"\\Vorlix", nullptr},
        {localAppData + L"\\Vorlix", nullptr},
        {temp + L"\\Vorlix", nullptr},
        {programData + L"\\Vorlix", nullptr},
        {programFilesX86 + L"\\Vorlix", nullptr},
        {profiles + L"\\SomeoneElse\\AppData\\Roaming\\Vorlix", nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.dir.empty());
        std::wstring reason;
        EXPECT_EQ(IsDangerousInstallDir(c.dir.c_str(), &reason), c.verdict != nullptr) << WideToUtf8(c.dir);
        EXPECT_EQ(WideToUtf8(reason), c.verdict ? c.verdict : "") << WideToUtf8(c.dir);
    }
}

TEST(PathSafety, DangerousInstallationDirectories) {
    std::wstring windows = Folder(CSIDL_WINDOWS), profile = Folder(CSIDL_PROFILE);
    std::wstring programFiles = Folder(CSIDL_PROGRAM_FILES), programFilesX86 = Folder(CSIDL_PROGRAM_FILESX86);
    std::wstring profiles = profile.substr(0, profile.find_last_of(L'\\'));
    std::wstring publicDocuments = Folder(CSIDL_COMMON_DOCUMENTS), programData = Folder(CSIDL_COMMON_APPDATA);
    // The 64-bit program folders as the environment names them: all the shipping build has of them.
    wchar_t nativeProgramFiles[MAX_PATH] = {}, nativeCommonFiles[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"ProgramW6432", nativeProgramFiles, MAX_PATH), 0u);
    ASSERT_GT(::GetEnvironmentVariableW(L"CommonProgramW6432", nativeCommonFiles, MAX_PATH), 0u);
    const struct {
        std::wstring dir;
        bool dangerous;
    } cases[] = {
        {L"", true},
        {L"Vorlix", true},                   // relative
        {L"C:Vorlix", true},                 // drive-relative
        {L"\\Program Files\\Vorlix", true},  // rooted on the current drive, not absolute
        {L"C:\\", true},
        {L"C:", true},
        {L"t:\\", true},
        {L"C:\\.", true},
        {L"C:\\Vorlix\\..", true},
        {L"\\\\server\\share", true},
        {L"\\\\server\\share\\", true},
        {windows, true},
        {windows + L"\\", true},
        {windows + L"\\System32\\Vorlix", true},
        {programFiles, true},
        {programFilesX86, true},
        {programFilesX86 + L"\\", true},
        {nativeProgramFiles, true},
        {nativeCommonFiles, true},
        {std::wstring(nativeCommonFiles) + L"\\Vorlix", false},
        {profile, true},
        {profile.substr(0, profile.find_last_of(L'\\')), true},  // the profiles folder
        {programFilesX86 + L"\\Vorlix", false},
        {programFiles + L"\\Kestrune\\Vorlix", false},
        {profile + L"\\AppData\\Local\\Vorlix", false},
        {L"C:\\Vorlix", false},
        {L"T:\\Games\\Vorlix", false},
        {L"\\\\server\\share\\Vorlix", false},
        {L"C:\\Windows.old\\Vorlix", false},  // a sibling that merely starts like the Windows folder
        // Device-prefixed spellings of the same places.
        {L"\\\\?\\" + windows, true},
        {L"\\\\?\\" + windows + L"\\Resources", true},
        {L"\\\\?\\" + profile, true},
        {L"\\\\.\\" + profile, true},
        {L"\\\\?\\" + profiles, true},
        {L"\\\\?\\" + programFilesX86, true},
        {L"\\\\?\\C:\\", true},
        {L"\\\\?\\UNC\\server\\share", true},
        {L"\\\\.\\PhysicalDrive0", true},
        {L"\\\\?\\C:\\Vorlix", false},
        // Every profile and everything directly in one, ProgramData, the known folders.
        {Folder(CSIDL_DESKTOPDIRECTORY), true},
        {Folder(CSIDL_PERSONAL), true},
        {profile + L"\\Downloads", true},
        {profiles + L"\\Public", true},
        {profiles + L"\\Default", true},
        {profiles + L"\\SomeoneElse", true},
        {profiles + L"\\SomeoneElse\\Documents", true},
        {publicDocuments, true},
        {publicDocuments.substr(0, publicDocuments.find_last_of(L'\\')), true},  // the Public profile
        {programData, true},
        {Folder(CSIDL_APPDATA), true},
        {Folder(CSIDL_LOCAL_APPDATA), true},
        {Folder(CSIDL_COMMON_PROGRAMS), true},
        {programData + L"\\Vorlix", false},
        {profile + L"\\AppData\\Roaming\\Vorlix", false},
        {profile + L"\\Vorlix", false},  // a product folder of its own directly in a profile
        {profiles + L"\\SomeoneElse\\Vorlix", false},
        // Spellings Windows trims to another folder.
        {L"C:\\Vorlix  ", true},
        {L"C:\\Vorlix.", true},
        {L"C:\\Games \\Vorlix", true},
        {L"C:\\Games\\...\\Vorlix", true},
    };
    for (const auto& c : cases) {
        std::wstring reason;
        EXPECT_EQ(IsDangerousInstallDir(c.dir.c_str(), &reason), c.dangerous)
            << WideToUtf8(c.dir) << " " << WideToUtf8(reason);
        EXPECT_EQ(reason.empty(), !c.dangerous) << WideToUtf8(c.dir);
    }
    EXPECT_TRUE(IsDangerousInstallDir(nullptr));
}

TEST(PathSafety, NamesFromTheRegistryListsStayBelowTheInstallationDirectory) {
    const std::wstring dir = L"C:\\Program Files (x86)\\Vorlix";
    const struct {
        const wchar_t* name;
        const wchar_t* path;  // null: refused
    } cases[] = {
        {L"wpcore.dll", L"C:\\Program Files (x86)\\Vorlix\\wpcore.dll"},
        {L"plugin\\a.dll", L"C:\\Program Files (x86)\\Vorlix\\plugin\\a.dll"},
        {L"plugin/a.dll", L"C:\\Program Files (x86)\\Vorlix\\plugin\\a.dll"},
        {L"plugin\\", L"C:\\Program Files (x86)\\Vorlix\\plugin"},
        {L"..\\outside.txt", nullptr},
        {L"plugin\\..\\..\\outside.txt", nullptr},
        {L"plugin/../a.dll", nullptr},  // climbs, even when it would land inside
        {L"..", nullptr},
        {L".", nullptr},  // the directory itself
        {L"", nullptr},
        {L"C:\\Windows\\notepad.exe", nullptr},
        {L"\\Windows\\notepad.exe", nullptr},
        {L"/etc/passwd", nullptr},
        {L"\\\\server\\share\\x", nullptr},
        {L"C:outside.txt", nullptr},
        {L"wpcore.dll:hidden", nullptr},
        {L"...", nullptr},  // Wine reads "..." as ".."
        {L"...\\...\\VorlixUserData", nullptr},
        {L"plugin\\...\\a.dll", nullptr},
        {L"... \\a.dll", nullptr},
        {L". .\\a.dll", nullptr},
        {L" \\a.dll", nullptr},
    };
    for (const auto& c : cases) {
        std::wstring path = L"unchanged";
        bool accepted = ResolveBelow(dir, c.name, path);
        EXPECT_EQ(accepted, c.path != nullptr) << WideToUtf8(c.name);
        EXPECT_EQ(path, c.path ? c.path : L"unchanged") << WideToUtf8(c.name);
    }
}

// Decided once in a run: a directory that leads to another folder by a later question is refused,
// though that folder on its own would be accepted.
TEST(PathSafety, ADirectoryLeadingElsewhereAfterItsVerdictIsRefused) {
    const std::wstring base = L"C:\\uninst-link-fixture\\verdict\\";
    const std::wstring plain = base + L"plain", linked = base + L"linked", holder = base + L"a";
    const std::wstring install = holder + L"\\x";
    ASSERT_TRUE(IsReparsePoint(::GetFileAttributesW((linked + L"\\x").c_str()))) << "the link fixture is missing";
    ASSERT_TRUE(::MoveFileW(plain.c_str(), holder.c_str()));
    EXPECT_FALSE(IsDangerousInstallDir(install.c_str()));  // judged: a plain folder
    ASSERT_TRUE(::MoveFileW(holder.c_str(), plain.c_str()));
    ASSERT_TRUE(::MoveFileW(linked.c_str(), holder.c_str()));  // the same name leads to the link now
    std::wstring reason;
    bool refused = IsDangerousInstallDir(install.c_str(), &reason);
    bool fresh = IsDangerousInstallDir((base + L"target").c_str());
    EXPECT_TRUE(::MoveFileW(holder.c_str(), linked.c_str()));
    EXPECT_TRUE(refused);
    EXPECT_EQ(WideToUtf8(reason), "another folder than the one judged at the start of the run");
    EXPECT_FALSE(fresh);  // on its own, that folder is accepted
}

}  // namespace

namespace {

// An existing path of exactly length characters below folder, made of folders of up to 200.
std::wstring MakeLongPath(const std::wstring& folder, size_t length) {
    std::wstring path = folder.substr(0, folder.size() - 1);
    while (path.size() < length) {
        size_t left = length - path.size() - 1;
        path += L'\\' + std::wstring(left < 200 ? left : 200, L'n');
        ::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
    }
    return path;
}

}  // namespace

// Past 1,024 characters the long-name lookup of a path that exists overran a fixed buffer of
// Wine's: the page fault ended the run. Any length the system takes is normalized whole.
TEST(PathSafety, LongExistingPathsAreNormalizedWhole) {
    for (size_t length : {300u, 1100u, 2000u, 3000u}) {
        SCOPED_TRACE(length);
        testing_support::TempFolder folder{L"long"};
        std::wstring path = MakeLongPath(folder.Path(), length);
        ASSERT_NE(::GetFileAttributesW((L"\\\\?\\" + path).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(NormalizePath(path), path);
        EXPECT_EQ(NormalizePath(path + L"\\"), path);
        std::wstring below;
        EXPECT_TRUE(ResolveBelow(folder.Path(), path.substr(folder.Path().size()) + L"\\missing.dll", below));
        EXPECT_EQ(below, path + L"\\missing.dll");
        testing_support::RemoveTree(folder.Path() + std::wstring(200, L'n'));
    }
}

namespace {

// Laid out by make-link-fixture: "via" is a directory link to "real" (as a moved profile's junction
// is); the installation in it holds "linked.exe", a link to "outside\tool.exe", and "linked", a
// link to the folder "outside\sub".
const std::wstring kAlias = L"C:\\uninst-link-fixture\\alias\\";
const std::wstring kAliasedInstall = kAlias + L"via\\inst";

// The product's registered installation directory (App Paths "path", 32-bit view) for the scope of
// the owner; the earlier state comes back at the end.
class RegisteredInstallDir {
public:
    explicit RegisteredInstallDir(const std::wstring& directory) {
        base::CRegistryKey key;
        had_ = key.Open(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_QUERY_VALUE | KEY_WOW64_32KEY) == ERROR_SUCCESS &&
               key.QueryString(L"path", old_, 32768) == ERROR_SUCCESS;
        Set(directory);
    }
    ~RegisteredInstallDir() {
        if (had_) {
            Set(old_);
            return;
        }
        base::CRegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_SET_VALUE | KEY_WOW64_32KEY) == ERROR_SUCCESS)
            key.DeleteValue(L"path");
    }
    RegisteredInstallDir(const RegisteredInstallDir&) = delete;
    RegisteredInstallDir& operator=(const RegisteredInstallDir&) = delete;

private:
    static void Set(const std::wstring& directory) {
        base::CRegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_SET_VALUE | KEY_WOW64_32KEY), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(L"path", directory), ERROR_SUCCESS);
    }
    bool had_ = false;
    std::wstring old_;
};

// Files made for a test, removed at its end.
class MadeFiles {
public:
    MadeFiles() = default;
    ~MadeFiles() {
        for (const std::wstring& path : paths_) ::DeleteFileW(path.c_str());
    }
    MadeFiles(const MadeFiles&) = delete;
    MadeFiles& operator=(const MadeFiles&) = delete;
    void Make(const std::wstring& path) {
        testing_support::MakeFile(path, "MZ");
        paths_.push_back(path);
    }
    void Place(const wchar_t* built, const std::wstring& path) {
        hook_tests::Place(built, path);
        paths_.push_back(path);
    }

private:
    std::vector<std::wstring> paths_;
};

}  // namespace

// An installation directory reached through an alias is judged by its final path and accepted;
// below it every file must be reached without a link.
TEST(PathSafety, AnAliasedInstallationHoldsItsFilesAndNoLinkBelowIt) {
    ASSERT_TRUE(IsReparsePoint(::GetFileAttributesW((kAlias + L"via").c_str()))) << "the link fixture is missing";
    MadeFiles files;
    files.Make(kAliasedInstall + L"\\tool.exe");
    files.Make(kAliasedInstall + L"\\sub\\deep.exe");
    files.Make(kAlias + L"outside\\tool.exe");
    files.Make(kAlias + L"outside\\sub\\deep.exe");
    std::wstring reason;
    EXPECT_FALSE(IsDangerousInstallDir(kAliasedInstall.c_str(), &reason)) << WideToUtf8(reason);
    const struct {
        std::wstring path;
        bool held;
    } cases[] = {
        {kAliasedInstall + L"\\tool.exe", true},
        {kAliasedInstall + L"\\sub\\deep.exe", true},
        {kAliasedInstall + L"\\SUB\\DEEP.EXE", true},
        {kAlias + L"real\\inst\\tool.exe", true},          // the place itself, by its own name
        {kAliasedInstall + L"\\linked.exe", false},        // a link at its end
        {kAliasedInstall + L"\\linked\\deep.exe", false},  // a link on the way below the installation
        {kAliasedInstall + L"\\sub", false},               // a folder, not a file
        {kAliasedInstall + L"\\missing.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HoldWithoutLinks(c.path).IsValid(), c.held) << WideToUtf8(c.path);
}

// The product's hooks in an aliased installation run, a DLL in its host too, which judges the
// registered installation itself; a hook that is a link, or lies in a linked folder, does not.
TEST(PathSafety, HooksOfAnAliasedInstallationRunAndLinkedOnesDoNot) {
    ASSERT_TRUE(IsReparsePoint(::GetFileAttributesW((kAlias + L"via").c_str()))) << "the link fixture is missing";
    hook_tests::HookScope scope;
    RegisteredInstallDir registered(kAliasedInstall);
    MadeFiles files;
    files.Place(L"fixture-hook.dll", kAliasedInstall + L"\\wallpaperhelper\\Hexmoor12.dll");
    files.Place(L"fixture-hook.dll", kAlias + L"outside\\sub\\Hexmoor12.dll");
    files.Place(L"fixture-hook-exe-unsigned.exe", kAliasedInstall + L"\\tool.exe");
    files.Place(L"fixture-hook-exe-unsigned.exe", kAlias + L"outside\\tool.exe");
    ASSERT_FALSE(IsDangerousInstallDir(kAliasedInstall.c_str()));

    CallDllExport((kAliasedInstall + L"\\wallpaperhelper\\Hexmoor12.dll").c_str(), "Uninst", L"aliased", true);
    CallDllExport((kAliasedInstall + L"\\linked\\Hexmoor12.dll").c_str(), "Uninst", L"linked folder", true);
    DWORD code = 77;
    EXPECT_TRUE(
        RunProgram((kAliasedInstall + L"\\tool.exe").c_str(), L"--aliased", SW_HIDE, false, true, &code, 10000));
    EXPECT_FALSE(
        RunProgram((kAliasedInstall + L"\\linked.exe").c_str(), L"--linked", SW_HIDE, false, true, &code, 10000));

    std::vector<hook_tests::JournalLine> journal = scope.Journal();
    std::vector<std::string> ran;
    for (const hook_tests::JournalLine& line : journal) ran.push_back(line.arguments);
    EXPECT_EQ(ran, (std::vector<std::string>{"aliased", "--aliased"})) << scope.Log();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal[0].pid, ::GetCurrentProcessId());  // the DLL, in its host
    EXPECT_NE(scope.Log().find("refused by its host"), std::string::npos) << scope.Log();
}
