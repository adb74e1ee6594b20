#include "engine/FileRemoval.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <clocale>
#include <regex>

#include "base/Owners.h"
#include "base/SmartLogger.h"
#include "base/testsupport/TestSupport.h"

using namespace testing_support;
using base::WideToUtf8;

namespace {

// Holds a file open the way a running program holds what it writes: no deletion, no rename.
base::UniqueFile Lock(const std::wstring& path) {
    return base::UniqueFile(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Stands in for the restart registration: records what was registered, accepts or refuses.
struct RestartRecorder {
    static inline std::vector<std::wstring> registered;
    static inline bool accept = true;
    static BOOL Register(const wchar_t* path) {
        registered.push_back(path);
        return accept;
    }
};

class FileRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        _wsetlocale(LC_ALL, L"chs");
        Logger().SetLogFile(logPath.c_str());
        RestartRecorder::registered.clear();
        RestartRecorder::accept = true;
        gScheduleDeleteAtRestart = &RestartRecorder::Register;
    }
    void TearDown() override { gScheduleDeleteAtRestart = saved; }

    std::string Log() { return ReadFileBytes(logPath); }

    RestartDeletion saved = gScheduleDeleteAtRestart;
    TempFolder folder{L"rm"};
    TempFolder logFolder{L"rmlog"};
    std::wstring logPath = logFolder.Path() + L"ziver_uninst.log";
    std::wstring root = folder.Path();
};

TEST_F(FileRemovalTest, DeleteFileOrSchedule) {
    MakeFile(root + L"plain.txt");
    MakeFile(root + L"protected.txt");
    ::SetFileAttributesW((root + L"protected.txt").c_str(),
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    MakeFile(root + L"locked.txt");
    base::UniqueFile lock = Lock(root + L"locked.txt");

    EXPECT_EQ(DeleteFileOrSchedule((root + L"plain.txt").c_str()), 1);
    EXPECT_EQ(DeleteFileOrSchedule((root + L"protected.txt").c_str()), 1);
    EXPECT_EQ(DeleteFileOrSchedule((root + L"never-there.txt").c_str()), 1);
    EXPECT_FALSE(FileExists(root + L"plain.txt"));
    EXPECT_FALSE(FileExists(root + L"protected.txt"));
    EXPECT_TRUE(RestartRecorder::registered.empty());

    EXPECT_EQ(DeleteFileOrSchedule((root + L"locked.txt").c_str()), 0);
    EXPECT_EQ(RestartRecorder::registered, std::vector<std::wstring>{root + L"locked.txt"});
    EXPECT_NE(Log().find(" delete " + WideToUtf8(root) + "locked.txt failed, error=32\r\n"), std::string::npos) << Log();
}

TEST_F(FileRemovalTest, TryRemoveNow) {
    MakeFile(root + L"f.txt");
    ::CreateDirectoryW((root + L"empty").c_str(), nullptr);
    MakeFile(root + L"full\\inner.txt");
    EXPECT_TRUE(TryRemoveNow((root + L"f.txt").c_str()));
    EXPECT_TRUE(TryRemoveNow((root + L"empty").c_str()));
    EXPECT_TRUE(TryRemoveNow((root + L"missing").c_str()));
    EXPECT_FALSE(TryRemoveNow((root + L"full").c_str()));
    EXPECT_TRUE(FileExists(root + L"full\\inner.txt"));
    EXPECT_EQ(Log(), "");  // logs nothing
}

TEST_F(FileRemovalTest, DeleteTreeCollectingKeepsWhatIsLockedInOrder) {
    std::wstring tree = root + L"tree";
    MakeFile(tree + L"\\a.txt");
    MakeFile(tree + L"\\sub\\b.txt");
    MakeFile(tree + L"\\sub\\locked.txt");
    ::SetFileAttributesW((tree + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    base::UniqueFile lock = Lock(tree + L"\\sub\\locked.txt");

    LeftoverList leftovers;
    int files = 0;
    EXPECT_TRUE(DeleteTreeCollecting(tree.c_str(), leftovers, [&] { ++files; }));
    EXPECT_EQ(files, 3);  // every file, deleted or not
    EXPECT_FALSE(FileExists(tree + L"\\a.txt"));
    EXPECT_FALSE(FileExists(tree + L"\\sub\\b.txt"));
    // The locked file, then the folders that still hold it, innermost first.
    EXPECT_EQ(leftovers, (LeftoverList{tree + L"\\sub\\locked.txt", tree + L"\\sub", tree}));
    EXPECT_NE(Log().find(" DeleteFile:" + WideToUtf8(tree) + "\\a.txt suceesss\r\n"), std::string::npos);

    LeftoverList none;
    EXPECT_FALSE(DeleteTreeCollecting(L"", none, nullptr));
    EXPECT_FALSE(DeleteTreeCollecting((root + std::wstring(260, L'x')).c_str(), none, nullptr));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileRemovalTest, DeleteDirectoryTreeSchedulesLockedFilesOnTheSpot) {
    std::wstring tree = root + L"data";
    MakeFile(tree + L"\\cache\\one.bin");
    MakeFile(tree + L"\\settings.json");
    MakeFile(tree + L"\\cache\\in-use.bin");
    ::SetFileAttributesW(tree.c_str(), FILE_ATTRIBUTE_READONLY);
    base::UniqueFile lock = Lock(tree + L"\\cache\\in-use.bin");

    EXPECT_EQ(DeleteDirectoryTree(tree.c_str()), 1);
    EXPECT_FALSE(FileExists(tree + L"\\settings.json"));
    EXPECT_FALSE(FileExists(tree + L"\\cache\\one.bin"));
    EXPECT_EQ(RestartRecorder::registered, std::vector<std::wstring>{tree + L"\\cache\\in-use.bin"});
    lock.Reset();
    EXPECT_EQ(DeleteDirectoryTree(tree.c_str()), 1);
    EXPECT_FALSE(FileExists(tree));

    EXPECT_EQ(DeleteDirectoryTree(L""), 0);
    EXPECT_EQ(DeleteDirectoryTree((root + std::wstring(260, L'x')).c_str()), 0);
}

TEST_F(FileRemovalTest, DeleteFilesByExtensionMatchesAnyCaseInSubfolders) {
    const wchar_t* removed[] = {L"a.tmp", L"B.TMP", L"sub\\c.Tmp", L"sub\\deeper\\d.tmp"};
    const wchar_t* kept[] = {L"keep.tmp.bak", L"keep.txt", L"sub\\tmp", L"sub\\x.tmpx"};
    for (const wchar_t* name : removed) MakeFile(root + name);
    for (const wchar_t* name : kept) MakeFile(root + name);
    MakeFile(root + L"sub\\locked.tmp");
    base::UniqueFile lock = Lock(root + L"sub\\locked.tmp");

    EXPECT_EQ(DeleteFilesByExtension(root.c_str(), L".tmp"), 1);
    for (const wchar_t* name : removed) EXPECT_FALSE(FileExists(root + name)) << WideToUtf8(name);
    for (const wchar_t* name : kept) EXPECT_TRUE(FileExists(root + name)) << WideToUtf8(name);
    // Locked and not movable: registered where it is.
    EXPECT_EQ(RestartRecorder::registered, std::vector<std::wstring>{root + L"sub\\locked.tmp"});
    std::string path = WideToUtf8(root + L"sub\\locked.tmp");
    EXPECT_NE(Log().find(" delete file:" + path + " by pending:" + path + "\r\n"), std::string::npos) << Log();

    EXPECT_EQ(DeleteFilesByExtension(nullptr, L".tmp"), 0);
    EXPECT_EQ(DeleteFilesByExtension(root.c_str(), L""), 0);
    EXPECT_EQ(DeleteFilesByExtension((root + std::wstring(260, L'x')).c_str(), L".tmp"), 0);
}

// The product's registry lists: names are relative to the installation directory.
class RegistryListTest : public FileRemovalTest {
protected:
    void SetUp() override {
        FileRemovalTest::SetUp();
        wchar_t key[128];
        _snwprintf(key, 127, L"SOFTWARE\\VorlixUninstallTests\\%lu\\file_list", ::GetCurrentProcessId());
        key[127] = L'\0';
        subKey = key;
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VorlixUninstallTests");
        HKEY view = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &view) ==
            ERROR_SUCCESS) {
            base::UniqueRegKey owner(view);
            ::RegDeleteTreeW(view, L"VorlixUninstallTests");
        }
        FileRemovalTest::TearDown();
    }
    void List(const std::vector<std::wstring>& names) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        base::UniqueRegKey owner(key);
        for (const std::wstring& name : names) ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, nullptr, 0);
    }
    std::wstring subKey;
};

TEST_F(RegistryListTest, RemovesListedPathsAndNothingOutside) {
    std::wstring install = root + L"Vorlix";
    MakeFile(install + L"\\listed.dll");
    MakeFile(install + L"\\plugin\\p.dll");
    MakeFile(install + L"\\unlisted.txt");
    MakeFile(root + L"outside.txt", "foreign");
    MakeFile(root + L"elsewhere\\x.txt", "foreign");
    List({L"listed.dll", L"plugin", L"missing.dll", L"..\\outside.txt", L"plugin\\..\\..\\elsewhere",
          root + L"outside.txt", L"\\outside.txt", L"listed.dll:stream"});

    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    EXPECT_FALSE(FileExists(install + L"\\listed.dll"));
    EXPECT_FALSE(FileExists(install + L"\\plugin"));
    EXPECT_TRUE(FileExists(install + L"\\unlisted.txt"));
    EXPECT_EQ(ReadFileBytes(root + L"outside.txt"), "foreign");
    EXPECT_EQ(ReadFileBytes(root + L"elsewhere\\x.txt"), "foreign");
    EXPECT_TRUE(leftovers.empty());
    std::string log = Log();
    for (const char* name : {"..\\outside.txt", "plugin\\..\\..\\elsewhere", "\\outside.txt", "listed.dll:stream"})
        EXPECT_NE(log.find(std::string(" file list entry ") + name + " is not a path below"), std::string::npos)
            << name << "\n" << log;
}

TEST_F(RegistryListTest, DangerousInstallationDirectoryRemovesNothing) {
    MakeFile(root + L"victim.txt", "foreign");
    std::wstring name = root.substr(3) + L"victim.txt";  // relative to the drive root
    List({name});
    LeftoverList leftovers;
    DeleteFilesListedInRegistry(L"C:\\", subKey.c_str(), leftovers);
    EXPECT_EQ(ReadFileBytes(root + L"victim.txt"), "foreign");
    EXPECT_NE(Log().find(" installation directory C:\\ is a drive or share root"), std::string::npos) << Log();
}

const std::wregex kHeldName(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.tmp)");

std::wstring TempDirectory() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    return temp;
}

TEST_F(FileRemovalTest, MoveToTempUsesTheTemporaryDirectoryOnTheWindowsDrive) {
    MakeFile(root + L"in-use.dll", "image");
    std::wstring moved;
    ASSERT_TRUE(MoveToTemp((root + L"in-use.dll").c_str(), moved));
    EXPECT_FALSE(FileExists(root + L"in-use.dll"));
    EXPECT_EQ(moved.substr(0, moved.find_last_of(L'\\') + 1), TempDirectory());
    EXPECT_TRUE(std::regex_match(moved.substr(moved.find_last_of(L'\\') + 1), kHeldName)) << WideToUtf8(moved);
    EXPECT_EQ(ReadFileBytes(moved), "image");
    ::DeleteFileW(moved.c_str());

    std::wstring untouched = L"unchanged";
    EXPECT_FALSE(MoveToTemp((root + L"missing").c_str(), untouched));
    EXPECT_FALSE(MoveToTemp(L"", untouched));
    EXPECT_EQ(untouched, L"unchanged");

    MakeFile(root + L"locked.dll");
    base::UniqueFile lock = Lock(root + L"locked.dll");
    EXPECT_FALSE(MoveToTemp((root + L"locked.dll").c_str(), untouched));
    EXPECT_NE(Log().find(" move " + WideToUtf8(root) + "locked.dll to "), std::string::npos);
}

// T: is a second drive of the test prefix.
TEST_F(FileRemovalTest, MoveToTempUsesAHiddenFolderOnOtherDrives) {
    if (::GetFileAttributesW(L"T:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive T: in this prefix";
    std::wstring file = L"T:\\uninst-move-test.dll";
    MakeFile(file, "t");
    std::wstring moved;
    ASSERT_TRUE(MoveToTemp(file.c_str(), moved));
    EXPECT_EQ(moved.substr(0, 9), L"T:\\.temp\\");
    DWORD attributes = ::GetFileAttributesW(L"T:\\.temp");
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ReadFileBytes(moved), "t");
    ::DeleteFileW(moved.c_str());
    ::RemoveDirectoryW(L"T:\\.temp");
}

struct LeftoverScene {
    std::wstring install, file, emptied, dir;
};

LeftoverScene MakeLeftovers(const std::wstring& root) {
    LeftoverScene scene{root + L"Vorlix", root + L"Vorlix\\left.dll", root + L"Vorlix\\emptied",
                        root + L"Vorlix\\stuck"};
    MakeFile(scene.file, "left");
    ::CreateDirectoryW(scene.emptied.c_str(), nullptr);
    MakeFile(scene.dir + L"\\inner.bin");
    return scene;
}

TEST_F(FileRemovalTest, ScheduleLeftoversRegistersMovedCopiesFilesFirst) {
    LeftoverScene scene = MakeLeftovers(root);
    LeftoverList leftovers{scene.dir, scene.file, scene.emptied, scene.install + L"\\vanished.dll"};
    EXPECT_EQ(ScheduleLeftovers(leftovers, scene.install.c_str()), 1);
    EXPECT_TRUE(leftovers.empty());
    EXPECT_FALSE(FileExists(scene.file));
    EXPECT_FALSE(FileExists(scene.emptied));  // removed at once, never moved
    EXPECT_FALSE(FileExists(scene.dir));
    EXPECT_FALSE(FileExists(scene.install));  // empty at the end

    // Moved file, then moved directory, then the drive's holding folder.
    ASSERT_EQ(RestartRecorder::registered.size(), 3u);
    std::wstring movedFile = RestartRecorder::registered[0], movedDir = RestartRecorder::registered[1];
    EXPECT_EQ(ReadFileBytes(movedFile), "left");
    EXPECT_TRUE(FileExists(movedDir + L"\\inner.bin"));
    EXPECT_EQ(RestartRecorder::registered[2], L"C:\\.temp");
    std::string log = Log();
    EXPECT_NE(log.find(" cut " + WideToUtf8(scene.file) + " to " + WideToUtf8(movedFile) + " success\r\n"), std::string::npos);
    EXPECT_NE(log.find(" write " + WideToUtf8(movedFile) + " to pending success\r\n"), std::string::npos);
    EXPECT_NE(log.find(" cut " + WideToUtf8(scene.dir) + " to " + WideToUtf8(movedDir) + " success\r\n"), std::string::npos);
    EXPECT_EQ(log.find("runonce"), std::string::npos);  // no batch needed
    ::DeleteFileW(movedFile.c_str());
    ::DeleteFileW((movedDir + L"\\inner.bin").c_str());
    ::RemoveDirectoryW(movedDir.c_str());
    EXPECT_EQ(ScheduleLeftovers(leftovers, nullptr), 0);
}

std::string RunOnceValue(const std::string& name) {
    char data[MAX_PATH * 2] = {};
    DWORD size = sizeof(data) - 1, type = 0;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return std::string();
    base::UniqueRegKey owner(key);
    if (::RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    ::RegDeleteValueA(key, name.c_str());
    return std::string(data, strnlen(data, size));  // with or without a stored terminator
}

TEST_F(FileRemovalTest, ScheduleLeftoversWritesTheRunOnceBatchWhenRestartDeletionIsRefused) {
    RestartRecorder::accept = false;
    LeftoverScene scene = MakeLeftovers(root);
    LeftoverList leftovers{scene.file, scene.dir};
    EXPECT_EQ(ScheduleLeftovers(leftovers, scene.install.c_str()), 1);
    ASSERT_EQ(RestartRecorder::registered.size(), 3u);
    std::string movedFile = WideToUtf8(RestartRecorder::registered[0]), movedDir = WideToUtf8(RestartRecorder::registered[1]);

    std::string log = Log();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex(R"( write to runonce bat: (\S+olv\w*\.bat)\r\n)"))) << log;
    std::string batch = match[1];
    std::string name = batch.substr(batch.find_last_of('\\') + 1);
    std::wstring wideBatch(batch.begin(), batch.end());
    EXPECT_EQ(ReadFileBytes(wideBatch), "del /q \"" + movedFile + "\" \r\n" +
                                            "rd /s /q \"" + movedDir + "\" \r\n" +
                                            "rd /q \"C:\\.temp\" \r\n" +
                                            "del /q \"" + batch + "\" \r\n");
    EXPECT_EQ(RunOnceValue(name), batch);
    EXPECT_NE(log.find(" write runonce bat to registry\r\n"), std::string::npos);
    ::DeleteFileW(wideBatch.c_str());
    ::DeleteFileW(RestartRecorder::registered[0].c_str());
    DeleteDirectoryTree(RestartRecorder::registered[1].c_str());
}

TEST(PathRemoval, RemoveLegacyUninstallerTakesOnlyWhatIsThere) {
    wchar_t programFiles[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles)));
    std::wstring vendor = std::wstring(programFiles) + L"\\Kelvarra";
    MakeFile(vendor + L"\\Kelvarrabizhi\\Uninstall.exe");
    MakeFile(vendor + L"\\Other\\keep.txt");
    RemoveLegacyUninstaller();
    EXPECT_FALSE(FileExists(vendor + L"\\Kelvarrabizhi"));
    EXPECT_TRUE(FileExists(vendor + L"\\Other\\keep.txt"));  // the vendor folder is not empty: kept
    ::DeleteFileW((vendor + L"\\Other\\keep.txt").c_str());
    ::RemoveDirectoryW((vendor + L"\\Other").c_str());
    MakeFile(vendor + L"\\Kelvarrabizhi\\Uninstall.exe");
    RemoveLegacyUninstaller();
    EXPECT_FALSE(FileExists(vendor));
    RemoveLegacyUninstaller();  // nothing there: nothing happens
}

// C:\uninst-link-fixture is laid out by the CTest fixture make-link-fixture.
TEST_F(FileRemovalTest, WalksTakeLinksButNeverTheirTargets) {
    const std::wstring base = L"C:\\uninst-link-fixture\\";
    DWORD link = ::GetFileAttributesW((base + L"tree\\link").c_str());
    if (link == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "link fixture missing (run through CTest)";
    ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT);

    LeftoverList leftovers;
    ASSERT_TRUE(DeleteTreeCollecting((base + L"tree").c_str(), leftovers, nullptr));
    EXPECT_FALSE(FileExists(base + L"tree\\a.txt"));
    EXPECT_FALSE(FileExists(base + L"tree\\sub"));
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");
    // The link itself is gone, or (where the system cannot remove it) left over; never followed.
    bool linkLeft = FileExists(base + L"tree\\link");
    EXPECT_EQ(linkLeft, std::count(leftovers.begin(), leftovers.end(), base + L"tree\\link") == 1);

    // A link that could not be removed is registered for restart deletion where it is, never moved.
    std::wstring moved;
    EXPECT_FALSE(MoveToTemp((base + L"tree\\link").c_str(), moved) && linkLeft);
    if (linkLeft) {
        RestartRecorder::registered.clear();
        LeftoverList onlyLink{base + L"tree\\link"};
        ScheduleLeftovers(onlyLink, (base + L"tree").c_str());
        EXPECT_EQ(RestartRecorder::registered.front(), base + L"tree\\link");
    }
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");

    EXPECT_EQ(DeleteDirectoryTree((base + L"tree").c_str()), 1);
    EXPECT_EQ(DeleteFilesByExtension((base + L"tree").c_str(), L".txt"), 1);
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");  // through the link: never
}

}  // namespace
