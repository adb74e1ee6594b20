#include "engine/PathSafety.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include "base/testsupport/TestSupport.h"

using base::WideToUtf8;

namespace {

std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

TEST(PathSafety, DangerousInstallationDirectories) {
    std::wstring windows = Folder(CSIDL_WINDOWS), profile = Folder(CSIDL_PROFILE);
    std::wstring programFiles = Folder(CSIDL_PROGRAM_FILES), programFilesX86 = Folder(CSIDL_PROGRAM_FILESX86);
    std::wstring profiles = profile.substr(0, profile.find_last_of(L'\\'));
    std::wstring publicDocuments = Folder(CSIDL_COMMON_DOCUMENTS), programData = Folder(CSIDL_COMMON_APPDATA);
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
        {profile + L"\\Vorlix", true},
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
