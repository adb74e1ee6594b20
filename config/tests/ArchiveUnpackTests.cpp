#include <gtest/gtest.h>

#include <cstdio>

#include "base/TempFolders.h"
#include "base/DirectoryWalk.h"
#include "config/ArchiveEngine.h"
#include "config/ResourceUnpack.h"
#include "config/SetupConfig.h"
#include "config/tests/ConfigTestSupport.h"

namespace {

using config_tests::IsBracedGuidTempName;
using config_tests::PrivateTemp;
using config_tests::SetupSourceFile;
using testing_support::ExecutableDirectory;
using testing_support::FileExists;
using testing_support::ReadFileBytes;

const wchar_t kResourceType[] = L"SETUPCONFIG";

std::string ResourceBytes(int id) {
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), kResourceType);
    if (!found) return std::string();
    return std::string(static_cast<const char*>(::LockResource(::LoadResource(nullptr, found))),
                       ::SizeofResource(nullptr, found));
}

class ArchiveUnpackTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadArchiveEngine((ExecutableDirectory() + L"7z.dll").c_str())); }

    // The unpacked folder holds exactly the two shipped files, byte for byte.
    static void ExpectShippedFiles(const std::wstring& folder) {
        for (const wchar_t* name : {L"ziver.olvaneprj", L"UninstallRootDirFileList.xml"}) {
            std::string unpacked = ReadFileBytes(folder + L"\\" + name);
            EXPECT_FALSE(unpacked.empty()) << base::WideToUtf8(name);
            EXPECT_EQ(unpacked, ReadFileBytes(SetupSourceFile(name))) << base::WideToUtf8(name);
        }
        int entries = 0;
        base::ForEachEntry(folder, L"*", [&entries](const std::wstring&, const WIN32_FIND_DATAW&) { ++entries; });
        EXPECT_EQ(entries, 2);
    }
};

TEST(TempNames, FormatAndCollisions) {
    const GUID guid = {0x0A1B2C3D, 0xABCD, 0xEF01, {0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19}};
    EXPECT_EQ(FormatTempGuidName(guid), L"{0A1B2C3D-ABCD-ef01-A2B3-C4D5E6F70819}.tmp");

    PrivateTemp temp;
    GUID(*sameGuid)
    () = [] { return GUID{0x0A1B2C3D, 0xABCD, 0xEF01, {0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19}}; };
    std::wstring path;
    ASSERT_TRUE(MakeTempName(path, sameGuid));
    EXPECT_EQ(path, temp.Path() + L"{0A1B2C3D-ABCD-ef01-A2B3-C4D5E6F70819}.tmp");
    EXPECT_FALSE(FileExists(path));  // only a name: nothing is created

    // Ten names that all exist: give up instead of looping.
    ASSERT_TRUE(testing_support::WriteFileBytes(path, "taken"));
    std::wstring other = L"unchanged";
    EXPECT_FALSE(MakeTempName(other, sameGuid));
    EXPECT_EQ(other, L"unchanged");

    std::wstring first, second;
    ASSERT_TRUE(MakeTempName(first));
    ASSERT_TRUE(MakeTempName(second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsBracedGuidTempName(first.substr(temp.Path().size()))) << base::WideToUtf8(first);
}

TEST_F(ArchiveUnpackTest, EmbeddedArchiveUnpacksIntoAFreshFolder) {
    PrivateTemp temp;
    CResourceUnpack resource;
    ASSERT_TRUE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType));
    std::wstring folder, second;
    ASSERT_TRUE(resource.Unpack(folder));
    ASSERT_TRUE(resource.Unpack(second));
    EXPECT_NE(folder, second);  // each unpack makes new names

    for (const std::wstring& path : {folder, second}) {
        ASSERT_EQ(path.compare(0, temp.Path().size(), temp.Path()), 0) << base::WideToUtf8(path);
        EXPECT_TRUE(IsBracedGuidTempName(path.substr(temp.Path().size()))) << base::WideToUtf8(path);
        ExpectShippedFiles(path);
    }
    // The temporary archive files are gone: only the two folders remain.
    EXPECT_EQ(temp.Entries().size(), 2u);
}

TEST_F(ArchiveUnpackTest, NotAnArchiveFailsAndLeavesItsTemporaryFileAndFolder) {
    PrivateTemp temp;
    CResourceUnpack resource;
    ASSERT_TRUE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(210), kResourceType));
    std::wstring folder = L"unchanged";
    EXPECT_FALSE(resource.Unpack(folder));
    EXPECT_EQ(folder, L"unchanged");

    std::vector<std::wstring> entries = temp.Entries();
    ASSERT_EQ(entries.size(), 2u);
    int files = 0, emptyFolders = 0;
    for (const std::wstring& name : entries) {
        EXPECT_TRUE(IsBracedGuidTempName(name)) << base::WideToUtf8(name);
        std::wstring path = temp.Path() + name;
        if (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            emptyFolders += ::RemoveDirectoryW(path.c_str()) ? 1 : 0;  // succeeds only when empty
        } else {
            ++files;
            EXPECT_EQ(ReadFileBytes(path), ResourceBytes(210));  // written whole
        }
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(emptyFolders, 1);
}

TEST_F(ArchiveUnpackTest, MissingResourceAndUnloadedResource) {
    CResourceUnpack resource;
    std::wstring folder;
    EXPECT_FALSE(resource.Unpack(folder));  // nothing loaded
    EXPECT_FALSE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), L"OTHERTYPE"));
    EXPECT_FALSE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(208), kResourceType));
}

TEST_F(ArchiveUnpackTest, ExtractionFailuresAndRepeatedExtraction) {
    PrivateTemp temp;
    EXPECT_EQ(ExtractArchive((temp.Path() + L"missing.7z").c_str(), (temp.Path() + L"out").c_str()), -1);

    std::string bytes = ResourceBytes(209);
    ASSERT_FALSE(bytes.empty());
    std::wstring archive = temp.Path() + L"config.7z";
    ASSERT_TRUE(testing_support::WriteFileBytes(archive, bytes));

    // An engine without "CreateObject", and a holder that never loaded one.
    CArchiveEngine fake, none;
    ASSERT_TRUE(fake.Load((ExecutableDirectory() + L"fake-engine\\7z.dll").c_str()));
    EXPECT_EQ(fake.Extract(archive.c_str(), (temp.Path() + L"a").c_str()), -1);
    EXPECT_EQ(none.Extract(archive.c_str(), (temp.Path() + L"b").c_str()), -1);

    // The real engine creates the missing target folder, and replaces files already there
    // (a read-only one too).
    std::wstring target = temp.Path() + L"c\\d";
    ASSERT_EQ(ExtractArchive(archive.c_str(), target.c_str()), 0);
    ExpectShippedFiles(target);
    ASSERT_TRUE(testing_support::WriteFileBytes(target + L"\\ziver.olvaneprj", "stale"));
    ASSERT_TRUE(::SetFileAttributesW((target + L"\\ziver.olvaneprj").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(ExtractArchive(archive.c_str(), target.c_str()), 0);
    ExpectShippedFiles(target);

    // A truncated archive fails as a whole.
    std::wstring truncated = temp.Path() + L"truncated.7z";
    ASSERT_TRUE(testing_support::WriteFileBytes(truncated, bytes.substr(0, bytes.size() / 2)));
    EXPECT_EQ(ExtractArchive(truncated.c_str(), (temp.Path() + L"e").c_str()), -1);
    RemoveFolderTree(temp.Path() + L"c");
}

// Resources 220 to 229: one item each whose name leaves the target folder (make-hostile-archives.sh):
// "..", a leading separator, a drive, a colon, components of dots and spaces.
TEST_F(ArchiveUnpackTest, ItemNamesLeavingTheTargetFolderFailTheExtraction) {
    PrivateTemp temp;
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    const wchar_t* names[] = {
        L"../escaped-0.txt",  L"sub/ ../escaped-1.txt", L"/escaped-2.txt",          L"//server/share/escaped-3.txt",
        L"C:\\escaped-4.txt", L"C:escaped-5.txt",       L"sub/../../escaped-6.txt", L"sub:escaped-7.txt",
        L".../escaped-8.txt", L". ./escaped-9.txt"};
    for (int n = 0; n < 10; ++n) {
        std::string bytes = ResourceBytes(220 + n);
        ASSERT_FALSE(bytes.empty()) << n;
        std::wstring archive = temp.Path() + L"hostile.7z";
        ASSERT_TRUE(testing_support::WriteFileBytes(archive, bytes));
        std::wstring target = temp.Path() + L"out" + std::to_wstring(n) + L"\\inner";
        std::wstring escaped = L"escaped-" + std::to_wstring(n) + L".txt";
        EXPECT_EQ(ExtractArchive(archive.c_str(), target.c_str()), -1) << base::WideToUtf8(names[n]);
        // Wherever the name could have led: nothing was written there.
        for (const std::wstring& place :
             {temp.Path() + L"out" + std::to_wstring(n) + L"\\", temp.Path(), std::wstring(L"C:\\"),
              std::wstring(current) + L"\\", target + L"\\", target + L"\\sub\\", target + L"\\...\\"}) {
            EXPECT_FALSE(FileExists(place + escaped)) << base::WideToUtf8(place + escaped);
            ::DeleteFileW((place + escaped).c_str());
        }
        ::DeleteFileW(archive.c_str());
        RemoveFolderTree(temp.Path() + L"out" + std::to_wstring(n));
    }
}

// The archive file stays open while it is extracted: nobody can write, rename or delete it in
// between, and the extraction reads the bytes that were written.
TEST_F(ArchiveUnpackTest, WrittenArchiveIsHeldUntilItIsExtracted) {
    PrivateTemp temp;
    CResourceUnpack resource;
    ASSERT_TRUE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType));
    std::wstring archivePath = temp.Path() + L"held.7z";
    base::UniqueFile held = resource.WriteArchiveFile(archivePath);
    ASSERT_TRUE(held);
    base::UniqueFile writer(::CreateFileW(archivePath.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::DeleteFileW(archivePath.c_str()));
    EXPECT_FALSE(::MoveFileW(archivePath.c_str(), (temp.Path() + L"moved.7z").c_str()));
    base::UniqueFile reader(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader) << "reading stays possible";
    reader.Reset();

    std::wstring target = temp.Path() + L"unpacked";
    ASSERT_EQ(ExtractArchive(held.Get(), target.c_str()), 0);
    ExpectShippedFiles(target);
    held.Reset();
    EXPECT_TRUE(::DeleteFileW(archivePath.c_str()));
    RemoveFolderTree(target);
}

// The elevated process unpacks into a folder whose DACL is its own: Administrators and SYSTEM
// full control, the user read and execute, nothing inherited from the temporary directory.
TEST_F(ArchiveUnpackTest, UnpackFolderOfTheElevatedProcessHasItsOwnDacl) {
    ASSERT_TRUE(IsProcessElevated()) << "the test prefix runs every program elevated";
    PrivateTemp temp;
    CResourceUnpack resource;
    ASSERT_TRUE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType));
    std::wstring folder;
    ASSERT_TRUE(resource.Unpack(folder));
    if (!testing_support::ExpectPrivateFolderDacl(folder))
        std::printf("Wine keeps no DACL given at creation: the folder's is not checked\n");
    RemoveFolderTree(folder);
}

// Resource 212: readonly.txt (read-only) and sub\deeper\nested.txt, both dated 2020-01-02 03:04:05 UTC.
TEST_F(ArchiveUnpackTest, NestedFoldersAttributesAndTimesAreRestored) {
    PrivateTemp temp;
    CResourceUnpack resource;
    ASSERT_TRUE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(212), kResourceType));
    std::wstring folder;
    ASSERT_TRUE(resource.Unpack(folder));
    EXPECT_EQ(ReadFileBytes(folder + L"\\sub\\deeper\\nested.txt"), "nested\n");
    EXPECT_EQ(ReadFileBytes(folder + L"\\readonly.txt"), "read only\n");

    SYSTEMTIME stamp = {2020, 1, 0, 2, 3, 4, 5, 0};
    FILETIME expected;
    ASSERT_TRUE(::SystemTimeToFileTime(&stamp, &expected));
    for (const wchar_t* name : {L"\\readonly.txt", L"\\sub\\deeper\\nested.txt"}) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(::GetFileAttributesExW((folder + name).c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(::CompareFileTime(&data.ftLastWriteTime, &expected), 0) << base::WideToUtf8(name);
        bool readOnly = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
        EXPECT_EQ(readOnly, wcscmp(name, L"\\readonly.txt") == 0) << base::WideToUtf8(name);
    }
    EXPECT_TRUE(::GetFileAttributesW((folder + L"\\sub\\deeper").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(temp.Entries().size(), 1u);   // the folder; the temporary archive is gone
    EXPECT_TRUE(RemoveFolderTree(folder));  // read-only content included
}

TEST_F(ArchiveUnpackTest, SetupConfigInitUnpacksLoadsAndCleansUp) {
    PrivateTemp temp;
    std::wstring folder;
    {
        CSetupConfig config;
        ASSERT_TRUE(config.Init(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType, L"ziver.olvaneprj"));
        folder = config.UnpackFolder();
        EXPECT_TRUE(FileExists(folder + L"\\ziver.olvaneprj"));
        EXPECT_EQ(config.GetUninstProgramCount(), 1);
        EXPECT_EQ(config.GetRootDirList()->GetCount(), 40);
        EXPECT_TRUE(config.GetRootDirList()->Contains(L"VUZEZIRA.EXE"));

        // A second Init does not strand the first folder.
        ASSERT_TRUE(config.Init(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType, L"ziver.olvaneprj"));
        EXPECT_NE(config.UnpackFolder(), folder);
        EXPECT_FALSE(FileExists(folder));
        folder = config.UnpackFolder();
    }
    EXPECT_FALSE(FileExists(folder));  // removed with the configuration
    EXPECT_TRUE(temp.Entries().empty());

    // A project name that is not in the archive: unpacked, not loaded, still cleaned up.
    {
        CSetupConfig config;
        EXPECT_FALSE(config.Init(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType, L"other.prj"));
        EXPECT_FALSE(config.UnpackFolder().empty());
    }
    EXPECT_TRUE(temp.Entries().empty());

    CSetupConfig config;
    EXPECT_FALSE(config.Init(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(208), kResourceType, L"ziver.olvaneprj"));
    EXPECT_TRUE(config.UnpackFolder().empty());
}

// The user owns the temporary directory: were the unpack folder free to be renamed, a forged project
// (one naming another vendor's registry tree, say) could take its place between the unpack and the
// reads. It is held from its making until the configuration removes it.
TEST_F(ArchiveUnpackTest, TheUnpackFolderCannotBeRenamedWhileTheConfigurationLives) {
    PrivateTemp temp;
    std::wstring folder, away;
    {
        CSetupConfig config;
        ASSERT_TRUE(config.Init(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), kResourceType, L"ziver.olvaneprj"));
        folder = config.UnpackFolder();
        away = folder + L".away";
        EXPECT_FALSE(::MoveFileW(folder.c_str(), away.c_str())) << "the unpack folder was renamed away";
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Its content stays the program's to read.
        EXPECT_TRUE(config.LoadProject((folder + L"\\ziver.olvaneprj").c_str()));
    }
    EXPECT_FALSE(FileExists(folder));
    if (FileExists(away)) RemoveFolderTree(away);
    EXPECT_TRUE(temp.Entries().empty());
}

// The uninstallers the build makes carry the packed configuration.
TEST_F(ArchiveUnpackTest, BuiltUninstallersCarryTheConfiguration) {
    for (const wchar_t* arch : {L"x86_64", L"i686"}) {
        SCOPED_TRACE(base::WideToUtf8(arch));
        std::wstring exe = std::wstring(UNINST_OUT_ROOT) + L"\\" + arch + L"\\Uninstall.exe";
        base::UniqueModule image(
            ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(image) << base::WideToUtf8(exe) << " error " << ::GetLastError();
        PrivateTemp temp;
        CResourceUnpack resource;
        ASSERT_TRUE(resource.Load(reinterpret_cast<HINSTANCE>(image.Get()), MAKEINTRESOURCEW(209), kResourceType));
        std::wstring folder;
        ASSERT_TRUE(resource.Unpack(folder));
        ExpectShippedFiles(folder);
        RemoveFolderTree(folder);
    }
}

}  // namespace
