#include "engine/FileRemoval.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <random>
#include <regex>
#include <set>

#include "base/DirectoryWalk.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/testsupport/TestEnvironment.h"
#include "base/testsupport/TestSupport.h"
#include "engine/PathSafety.h"

using namespace testing_support;
using base::WideToUtf8;

namespace {

// Holds a file open the way a running program holds what it writes: no deletion, no rename.
base::UniqueFile Lock(const std::wstring& path) {
    return base::UniqueFile(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Holds a file the way a running program holds its own image: renamed freely, never deleted.
base::UniqueModule HoldAsImage(const std::wstring& path) {
    if (!::CopyFileW(ARCHIVE_ENGINE_PATH, path.c_str(), FALSE)) return base::UniqueModule();
    return base::UniqueModule(::LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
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

// The system's temporary folder, where the Windows drive's holding folders are made.
std::wstring SystemTemp() {
    wchar_t windows[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Temp";
}

const std::wregex kHeldName(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.tmp)");

// The "{GUID}.tmp" entries directly in a folder, by name.
std::set<std::wstring> GuidEntries(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW((folder + L"\\{*}.tmp").c_str(), &data));
    if (!find) return names;
    do {
        names.insert(data.cFileName);
    } while (::FindNextFileW(find.Get(), &data));
    return names;
}

std::wstring Plain(const std::wstring& path) { return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path; }

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
    return path.size() > folder.size() && _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
           path[folder.size()] == L'\\';
}

class FileRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        _wsetlocale(LC_ALL, L"chs");
        Logger().SetLogFile(logPath.c_str());
        RestartRecorder::registered.clear();
        RestartRecorder::accept = true;
        gScheduleDeleteAtRestart = &RestartRecorder::Register;
        heldBefore = GuidEntries(SystemTemp());
        dotTempBefore = ::GetFileAttributesW(L"T:\\.temp") != INVALID_FILE_ATTRIBUTES;
    }
    void TearDown() override {
        RegisterHoldingFolders();  // forgotten by the engine, then cleared away here
        gScheduleDeleteAtRestart = saved;
        for (const std::wstring& name : GuidEntries(SystemTemp()))
            if (!heldBefore.count(name)) RemoveTree(SystemTemp() + L"\\" + name);
        if (!dotTempBefore && ::GetFileAttributesW(L"T:\\.temp") != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(L"T:\\.temp", FILE_ATTRIBUTE_NORMAL);
            RemoveTree(L"T:\\.temp");
        }
    }

    std::string Log() { return ReadFileBytes(logPath); }

    // The holding folder made during the test that path lies in or is; empty when none.
    std::wstring HoldingFolderOf(const std::wstring& registered) const {
        std::wstring path = Plain(registered);
        std::wstring temp = SystemTemp();
        if (StartsWithFolder(path, temp)) {
            std::wstring rest = path.substr(temp.size() + 1);
            std::wstring name = rest.substr(0, rest.find(L'\\'));
            if (std::regex_match(name, kHeldName) && !heldBefore.count(name)) return temp + L"\\" + name;
        }
        if (!dotTempBefore && (_wcsicmp(path.c_str(), L"T:\\.temp") == 0 || StartsWithFolder(path, L"T:\\.temp")))
            return L"T:\\.temp";
        return std::wstring();
    }

    // Every registration lies in a holding folder made during the test, with the administrators-only
    // DACL, and every such folder is registered after everything in it.
    void ExpectOnlyHoldingFolders() {
        const std::vector<std::wstring>& registered = RestartRecorder::registered;
        std::set<std::wstring> folders;
        for (size_t i = 0; i < registered.size(); ++i) {
            std::wstring holding = HoldingFolderOf(registered[i]);
            EXPECT_FALSE(holding.empty()) << WideToUtf8(registered[i]) << " lies in no holding folder";
            if (holding.empty()) continue;
            folders.insert(holding);
            if (_wcsicmp(Plain(registered[i]).c_str(), holding.c_str()) == 0) {
                for (size_t later = i + 1; later < registered.size(); ++later)
                    EXPECT_NE(HoldingFolderOf(registered[later]), holding) << WideToUtf8(registered[later]);
            } else {
                bool after = false;
                for (size_t later = i + 1; later < registered.size(); ++later)
                    after = after || _wcsicmp(Plain(registered[later]).c_str(), holding.c_str()) == 0;
                EXPECT_TRUE(after) << WideToUtf8(holding) << " is not registered after " << WideToUtf8(registered[i]);
            }
        }
        for (const std::wstring& holding : folders)
            if (!ExpectHoldingFolderDacl(holding)) std::printf("Wine keeps no DACL given at creation: not checked\n");
    }

    std::set<std::wstring> heldBefore;
    bool dotTempBefore = false;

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

    // Held against moving too: kept where it is, never named at the restart there.
    EXPECT_EQ(DeleteFileOrSchedule((root + L"locked.txt").c_str()), 0);
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_TRUE(FileExists(root + L"locked.txt"));
    EXPECT_NE(Log().find(" delete " + WideToUtf8(root) + "locked.txt failed, error=32\r\n"), std::string::npos)
        << Log();
    // A running image: moved into a holding folder and registered there.
    base::UniqueModule image = HoldAsImage(root + L"image.dll");
    ASSERT_TRUE(image);
    EXPECT_EQ(DeleteFileOrSchedule((root + L"image.dll").c_str()), 0);
    EXPECT_FALSE(FileExists(root + L"image.dll"));
    RegisterHoldingFolders();
    ASSERT_EQ(RestartRecorder::registered.size(), 2u);
    ExpectOnlyHoldingFolders();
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
    // A long path is no reason to refuse: one that does not exist leaves nothing over.
    EXPECT_TRUE(DeleteTreeCollecting((root + std::wstring(260, L'x')).c_str(), none, nullptr));
    EXPECT_TRUE(none.empty());
}

// A file another handle holds is at most marked for deletion while the holder keeps it. Whatever
// the holder shares, a walk reports the file deleted only when its path is free (a holder of its
// attributes alone may keep the name until it lets go), and what it does not report stays at its
// path and goes to the leftovers; a holder that does not share deletion keeps its file. The file
// nobody holds goes at once.
TEST_F(FileRemovalTest, AHeldFileIsReportedDeletedOnlyWhenItGoes) {
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    struct Holder {
        const char* what;
        DWORD access, share;
    } const holders[] = {
        {"reading, sharing everything", GENERIC_READ, all},
        {"writing, sharing everything", GENERIC_WRITE, all},
        {"holding delete access, sharing everything", DELETE, all},
        {"reading attributes only", FILE_READ_ATTRIBUTES, all},
        {"reading, sharing reading only", GENERIC_READ, FILE_SHARE_READ},
    };
    int index = 0;
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        std::wstring tree = root + L"held" + std::to_wstring(index++);
        std::wstring held = tree + L"\\held.bin";
        MakeFile(tree + L"\\free.bin");
        MakeFile(held);
        LeftoverList leftovers;
        bool presentWhileHeld = false;
        {
            base::UniqueFile holding(
                ::CreateFileW(held.c_str(), holder.access, holder.share, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holding);
            EXPECT_TRUE(DeleteTreeCollecting(tree.c_str(), leftovers, nullptr));
            presentWhileHeld = FileExists(held);
        }
        std::string log = Log();
        EXPECT_FALSE(FileExists(tree + L"\\free.bin"));
        EXPECT_NE(log.find(" DeleteFile:" + WideToUtf8(tree) + "\\free.bin suceesss\r\n"), std::string::npos);
        bool reported = log.find(" DeleteFile:" + WideToUtf8(held) + " suceesss\r\n") != std::string::npos;
        if (reported) {
            if (holder.access != FILE_READ_ATTRIBUTES) {
                EXPECT_FALSE(presentWhileHeld);
            }
            EXPECT_FALSE(FileExists(held));
            EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), held), 0);
        } else {
            EXPECT_TRUE(presentWhileHeld);
            EXPECT_EQ(leftovers, (LeftoverList{held, tree}));
        }
        if (!(holder.share & FILE_SHARE_DELETE)) {
            EXPECT_FALSE(reported);
            EXPECT_TRUE(FileExists(held));
        }
    }
}

TEST_F(FileRemovalTest, DeleteDirectoryTreeSchedulesLockedFilesOnTheSpot) {
    std::wstring tree = root + L"data";
    MakeFile(tree + L"\\cache\\one.bin");
    MakeFile(tree + L"\\settings.json");
    ::CreateDirectoryW((tree + L"\\cache").c_str(), nullptr);
    base::UniqueModule image = HoldAsImage(tree + L"\\cache\\in-use.bin");
    ASSERT_TRUE(image);
    ::SetFileAttributesW(tree.c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(DeleteDirectoryTree(tree.c_str()), 1);
    EXPECT_FALSE(FileExists(tree + L"\\settings.json"));
    EXPECT_FALSE(FileExists(tree + L"\\cache\\one.bin"));
    // Moved aside into a holding folder, registered there; its folder then went at once.
    ASSERT_EQ(RestartRecorder::registered.size(), 1u) << Log();
    EXPECT_EQ(ReadFileBytes(RestartRecorder::registered[0]), ReadFileBytes(ARCHIVE_ENGINE_PATH));
    EXPECT_FALSE(FileExists(tree));
    RegisterHoldingFolders();
    ExpectOnlyHoldingFolders();
    image.Reset();

    // Held so that it cannot even be moved: kept, never registered where it is.
    MakeFile(tree + L"\\cache\\in-use.bin");
    base::UniqueFile lock = Lock(tree + L"\\cache\\in-use.bin");
    RestartRecorder::registered.clear();
    EXPECT_EQ(DeleteDirectoryTree(tree.c_str()), 1);
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_NE(Log().find(" kept " + WideToUtf8(tree) + "\\cache\\in-use.bin: no holding folder took it"),
              std::string::npos)
        << Log();
    lock.Reset();
    EXPECT_EQ(DeleteDirectoryTree(tree.c_str()), 1);
    EXPECT_FALSE(FileExists(tree));

    EXPECT_EQ(DeleteDirectoryTree(L""), 0);
    EXPECT_EQ(DeleteDirectoryTree((root + std::wstring(260, L'x')).c_str()), 1);
    EXPECT_TRUE(RestartRecorder::registered.empty());  // nothing more registered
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
    // Locked and not movable: kept, never registered where it is.
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_TRUE(FileExists(root + L"sub\\locked.tmp"));
    std::string path = WideToUtf8(root + L"sub\\locked.tmp");
    EXPECT_NE(Log().find(" kept " + path + ": no holding folder took it, so it waits for no restart\r\n"),
              std::string::npos)
        << Log();

    EXPECT_EQ(DeleteFilesByExtension(nullptr, L".tmp"), 0);
    EXPECT_EQ(DeleteFilesByExtension(root.c_str(), L""), 0);
    EXPECT_EQ(DeleteFilesByExtension((root + std::wstring(260, L'x')).c_str(), L".tmp"), 1);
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
        base::CRegistryKey view;
        if (view.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_ALL_ACCESS | KEY_WOW64_32KEY) == ERROR_SUCCESS)
            ::RegDeleteTreeW(view.Get(), L"VorlixUninstallTests");
        FileRemovalTest::TearDown();
    }
    void List(const std::vector<std::wstring>& names) {
        base::CRegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, subKey.c_str(), KEY_ALL_ACCESS | KEY_WOW64_32KEY), ERROR_SUCCESS);
        for (const std::wstring& name : names) key.SetValue(name.c_str(), REG_SZ, nullptr, 0);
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
            << name << "\n"
            << log;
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

TEST_F(FileRemovalTest, MoveToHoldingFolderOnTheWindowsDriveIsAFreshFolderInTheSystemTemp) {
    MakeFile(root + L"in-use.dll", "image");
    MakeFile(root + L"other.dll", "other");
    std::wstring moved, other;
    ASSERT_TRUE(MoveToHoldingFolder((root + L"in-use.dll").c_str(), moved));
    ASSERT_TRUE(MoveToHoldingFolder((root + L"other.dll").c_str(), other));
    EXPECT_FALSE(FileExists(root + L"in-use.dll"));
    std::wstring holding = HoldingFolderOf(moved);
    ASSERT_FALSE(holding.empty()) << WideToUtf8(moved);
    EXPECT_EQ(moved.substr(0, moved.find_last_of(L'\\')), holding);
    EXPECT_EQ(other.substr(0, other.find_last_of(L'\\')), holding);  // one holding folder for the run
    EXPECT_TRUE(std::regex_match(moved.substr(moved.find_last_of(L'\\') + 1), kHeldName)) << WideToUtf8(moved);
    EXPECT_EQ(ReadFileBytes(moved), "image");
    if (!ExpectHoldingFolderDacl(holding)) std::printf("Wine keeps no DACL given at creation: not checked\n");

    std::wstring untouched = L"unchanged";
    EXPECT_FALSE(MoveToHoldingFolder((root + L"missing").c_str(), untouched));
    EXPECT_FALSE(MoveToHoldingFolder(L"", untouched));
    EXPECT_EQ(untouched, L"unchanged");

    MakeFile(root + L"locked.dll");
    base::UniqueFile lock = Lock(root + L"locked.dll");
    EXPECT_FALSE(MoveToHoldingFolder((root + L"locked.dll").c_str(), untouched));
    EXPECT_NE(Log().find(" move " + WideToUtf8(root) + "locked.dll to "), std::string::npos);
}

// T: is a second drive of the test prefix.
TEST_F(FileRemovalTest, MoveToHoldingFolderUsesAHiddenFolderMadeNowOnOtherDrives) {
    if (::GetFileAttributesW(L"T:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive T: in this prefix";
    if (dotTempBefore) GTEST_SKIP() << "T:\\.temp is there already";
    std::wstring file = L"T:\\uninst-move-test.dll";
    MakeFile(file, "t");
    std::wstring moved;
    ASSERT_TRUE(MoveToHoldingFolder(file.c_str(), moved));
    EXPECT_EQ(moved.substr(0, 9), L"T:\\.temp\\");
    DWORD attributes = ::GetFileAttributesW(L"T:\\.temp");
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ReadFileBytes(moved), "t");
    if (!ExpectHoldingFolderDacl(L"T:\\.temp")) std::printf("Wine keeps no DACL given at creation: not checked\n");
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

    // Moved file, then the moved directory entry by entry, deepest first (a restart deletes only
    // files and empty folders), then the holding folder they lie in.
    ASSERT_EQ(RestartRecorder::registered.size(), 4u);
    ExpectOnlyHoldingFolders();
    std::wstring movedFile = RestartRecorder::registered[0], movedDir = RestartRecorder::registered[2];
    EXPECT_EQ(ReadFileBytes(movedFile), "left");
    EXPECT_EQ(RestartRecorder::registered[1], movedDir + L"\\inner.bin");
    EXPECT_TRUE(FileExists(movedDir + L"\\inner.bin"));
    std::string log = Log();
    EXPECT_NE(log.find(" cut " + WideToUtf8(scene.file) + " to " + WideToUtf8(movedFile) + " success\r\n"),
              std::string::npos);
    EXPECT_NE(log.find(" write " + WideToUtf8(movedFile) + " to pending success\r\n"), std::string::npos);
    EXPECT_NE(log.find(" cut " + WideToUtf8(scene.dir) + " to " + WideToUtf8(movedDir) + " success\r\n"),
              std::string::npos);
    EXPECT_EQ(log.find("runonce"), std::string::npos);  // no batch needed
    ::DeleteFileW(movedFile.c_str());
    ::DeleteFileW((movedDir + L"\\inner.bin").c_str());
    ::RemoveDirectoryW(movedDir.c_str());
    EXPECT_EQ(ScheduleLeftovers(leftovers, nullptr), 0);
}

std::string RunOnceValue(const std::string& name) {
    char data[MAX_PATH * 2] = {};
    DWORD size = sizeof(data) - 1, type = 0;
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                 KEY_ALL_ACCESS | KEY_WOW64_32KEY) != ERROR_SUCCESS)
        return std::string();
    if (::RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    ::RegDeleteValueA(key.Get(), name.c_str());
    return std::string(data, strnlen(data, size));  // with or without a stored terminator
}

TEST_F(FileRemovalTest, ScheduleLeftoversWritesTheRunOnceBatchWhenRestartDeletionIsRefused) {
    RestartRecorder::accept = false;
    LeftoverScene scene = MakeLeftovers(root);
    LeftoverList leftovers{scene.file, scene.dir};
    EXPECT_EQ(ScheduleLeftovers(leftovers, scene.install.c_str()), 1);
    // The file, the folder's content, the folder, the holding folder.
    ASSERT_EQ(RestartRecorder::registered.size(), 4u);
    ExpectOnlyHoldingFolders();
    std::string movedFile = WideToUtf8(RestartRecorder::registered[0]),
                movedDir = WideToUtf8(RestartRecorder::registered[2]),
                holding = WideToUtf8(RestartRecorder::registered[3]);

    std::string log = Log();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex(R"( write to runonce bat: (\S+olv\w*\.bat)\r\n)"))) << log;
    std::string batch = match[1];
    std::string name = batch.substr(batch.find_last_of('\\') + 1);
    std::wstring wideBatch(batch.begin(), batch.end());
    // Run by path at the next logon: it lies in the holding folder too, and takes it at its end.
    EXPECT_EQ(batch.substr(0, batch.find_last_of('\\')), holding);
    EXPECT_EQ(ReadFileBytes(wideBatch), "del /q \"" + movedFile + "\" \r\n" + "rd /s /q \"" + movedDir + "\" \r\n" +
                                            "rd /q \"" + holding + "\" \r\n" + "del /q \"" + batch + "\" & rd /q \"" +
                                            holding + "\" \r\n");
    EXPECT_EQ(RunOnceValue(name), batch);
    EXPECT_NE(log.find(" write runonce bat to registry\r\n"), std::string::npos);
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
    // The link itself is gone, or (under Wine, where the handle opened on it is its target) kept
    // and logged; never followed, and never put on the restart list.
    bool linkLeft = FileExists(base + L"tree\\link");
    EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), base + L"tree\\link"), 0);
    if (linkLeft) {
        EXPECT_NE(Log().find(" kept " + WideToUtf8(base) + "tree\\link: it leads to "), std::string::npos) << Log();
    }

    // A link is never moved, and never registered for a deletion at the restart.
    std::wstring moved;
    EXPECT_FALSE(MoveToHoldingFolder((base + L"tree\\link").c_str(), moved) && linkLeft);
    if (linkLeft) {
        RestartRecorder::registered.clear();
        LeftoverList onlyLink{base + L"tree\\link"};
        ScheduleLeftovers(onlyLink, (base + L"tree").c_str());
        EXPECT_TRUE(RestartRecorder::registered.empty());
        EXPECT_FALSE(TryRemoveNow((base + L"tree\\link").c_str()));
        EXPECT_EQ(DeleteFileOrSchedule((base + L"tree\\link").c_str()), 0);
        EXPECT_TRUE(RestartRecorder::registered.empty());
    }
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");

    EXPECT_EQ(DeleteDirectoryTree((base + L"tree").c_str()), 1);
    EXPECT_EQ(DeleteFilesByExtension((base + L"tree").c_str(), L".txt"), 1);
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");  // through the link: never
}

// ---- Hostile installations: what a user can lay out must never make the engine remove their data.

// Files and folders at any length: every call goes through the extended-length form.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }
bool ExistsAnyLength(const std::wstring& path) {
    return ::GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
void MakeFileAnyLength(const std::wstring& path, const std::string& content = "x") {
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        ::CreateDirectoryW(Long(path.substr(0, slash)).c_str(), nullptr);
    base::UniqueFile file(::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.IsValid()) << WideToUtf8(path);
    DWORD written = 0;
    ::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}
// A folder of `levels` nested folders named `segment`, one file in each; answers the deepest folder.
std::wstring MakeDeepTree(const std::wstring& top, const std::wstring& segment, int levels) {
    std::wstring folder = top;
    for (int level = 0; level < levels; ++level) {
        folder += L"\\" + segment;
        MakeFileAnyLength(folder + L"\\f.txt");
    }
    return folder;
}

// The current folder is where Wine's shell delete goes when a tree holds a long path: a canary in
// it shows that no walk hands such a tree to the shell.
class CanaryDirectory {
public:
    explicit CanaryDirectory(const std::wstring& folder) : folder_(folder) {
        ::GetCurrentDirectoryW(MAX_PATH, saved_);
        MakeFile(folder_ + L"canary.txt", "canary");
        ::SetCurrentDirectoryW(folder_.c_str());
    }
    ~CanaryDirectory() { ::SetCurrentDirectoryW(saved_); }
    CanaryDirectory(const CanaryDirectory&) = delete;
    CanaryDirectory& operator=(const CanaryDirectory&) = delete;
    bool Intact() const { return ReadFileBytes(folder_ + L"canary.txt") == "canary"; }

private:
    std::wstring folder_;
    wchar_t saved_[MAX_PATH] = {};
};

TEST_F(FileRemovalTest, LongAndDeepTreesAreWalkedToTheEndAndNeverGoToTheShell) {
    CanaryDirectory canary(root + L"canary\\");
    const std::wstring segment = L"segment-0123456789";  // 30 levels: past 500 characters
    std::wstring tree = root + L"collect";
    MakeDeepTree(tree, segment, 30);
    LeftoverList leftovers;
    int files = 0;
    EXPECT_TRUE(DeleteTreeCollecting(tree.c_str(), leftovers, [&] { ++files; }));
    EXPECT_EQ(files, 30);
    EXPECT_FALSE(ExistsAnyLength(tree));
    EXPECT_TRUE(leftovers.empty()) << Log();
    EXPECT_TRUE(canary.Intact());

    tree = root + L"schedule";
    std::wstring deepest = MakeDeepTree(tree, segment, 30);
    MakeFileAnyLength(deepest + L"\\locked.bin");
    base::UniqueFile lock(::CreateFileW(Long(deepest + L"\\locked.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(DeleteDirectoryTree(tree.c_str()), 1);
    EXPECT_FALSE(ExistsAnyLength(deepest + L"\\f.txt"));
    EXPECT_FALSE(ExistsAnyLength(tree + L"\\" + segment + L"\\f.txt"));
    // The held file alone stays, never named at the restart where it is.
    EXPECT_TRUE(ExistsAnyLength(deepest + L"\\locked.bin"));
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_TRUE(canary.Intact());
    // What stays is said in the log, however long its path.
    EXPECT_NE(Log().find(" delete " + WideToUtf8(root.substr(0, 80))), std::string::npos) << Log();
    EXPECT_NE(Log().find(" kept " + WideToUtf8(root.substr(0, 80))), std::string::npos) << Log();
    lock.Reset();

    tree = root + L"extension";
    deepest = MakeDeepTree(tree, segment, 30);
    MakeFileAnyLength(deepest + L"\\old.TMP");
    EXPECT_EQ(DeleteFilesByExtension(tree.c_str(), L".tmp"), 1);
    EXPECT_FALSE(ExistsAnyLength(deepest + L"\\old.TMP"));
    EXPECT_TRUE(ExistsAnyLength(deepest + L"\\f.txt"));
    EXPECT_TRUE(canary.Intact());
}

TEST_F(FileRemovalTest, AHundredLevelTreeMovedAsideIsGoneAfterTheRestart) {
    std::wstring install = root + L"Vorlix";
    std::wstring deepest = MakeDeepTree(install + L"\\game", L"d", 100);
    MakeFileAnyLength(deepest + L"\\held.bin");
    base::UniqueFile lock(::CreateFileW(Long(deepest + L"\\held.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    LeftoverList leftovers;
    EXPECT_TRUE(DeleteTreeCollecting((install + L"\\game").c_str(), leftovers, nullptr));
    ASSERT_EQ(leftovers.size(), 102u);  // the held file and its 101 folders
    EXPECT_EQ(ScheduleLeftovers(leftovers, install.c_str()), 1);
    lock.Reset();

    // Every registration names something that is there, in a holding folder, and a folder comes
    // after its content; a restart carried out in that order leaves nothing, wherever the tree went.
    ASSERT_FALSE(RestartRecorder::registered.empty());
    ExpectOnlyHoldingFolders();
    for (const std::wstring& path : RestartRecorder::registered) {
        std::wstring plain = path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
        EXPECT_TRUE(ExistsAnyLength(plain)) << WideToUtf8(plain.substr(0, 120));
        EXPECT_TRUE(::DeleteFileW(Long(plain).c_str()) || ::RemoveDirectoryW(Long(plain).c_str()))
            << WideToUtf8(plain.substr(0, 120)) << " error " << ::GetLastError();
    }
    EXPECT_FALSE(ExistsAnyLength(install + L"\\game"));
    std::wstring moved = RestartRecorder::registered.back();
    EXPECT_FALSE(ExistsAnyLength(moved.compare(0, 4, L"\\\\?\\") == 0 ? moved.substr(4) : moved));
}

TEST_F(FileRemovalTest, AHeldFileIsRegisteredWhereItsMovedFolderTookIt) {
    std::wstring install = root + L"Vorlix";
    MakeFile(install + L"\\cache\\held.bin", "held");
    MakeFile(install + L"\\cache\\gone.bin");
    base::UniqueFile lock = Lock(install + L"\\cache\\held.bin");
    LeftoverList leftovers;
    DeleteTreeCollecting((install + L"\\cache").c_str(), leftovers, nullptr);
    ASSERT_EQ(leftovers, (LeftoverList{install + L"\\cache\\held.bin", install + L"\\cache"}));
    EXPECT_EQ(ScheduleLeftovers(leftovers, install.c_str()), 1);
    lock.Reset();
    // The folder can be moved with the held file inside under Wine (on Windows it stays, kept and
    // never registered where it is): what is registered is where the file is now, its folder after
    // it, and their holding folder last.
    if (FileExists(install + L"\\cache")) {
        EXPECT_TRUE(RestartRecorder::registered.empty());
        return;
    }
    ASSERT_EQ(RestartRecorder::registered.size(), 3u) << Log();
    ExpectOnlyHoldingFolders();
    std::wstring file = RestartRecorder::registered[0], held = RestartRecorder::registered[1];
    EXPECT_EQ(ReadFileBytes(file), "held");
    EXPECT_EQ(file, held + L"\\held.bin");
}

TEST_F(FileRemovalTest, ASubfolderWithAnOddNameIsKeptAndSaid) {
    // Wine lets a Unix name of dots stand; no Windows spelling of it names that entry.
    std::wstring tree = root + L"odd";
    MakeFile(tree + L"\\a.txt");
    if (!::CreateDirectoryW(Long(tree + L"\\...").c_str(), nullptr)) GTEST_SKIP() << "no folder named ...";
    LeftoverList leftovers;
    DeleteTreeCollecting(tree.c_str(), leftovers, nullptr);
    EXPECT_FALSE(FileExists(tree + L"\\a.txt"));
    EXPECT_NE(Log().find(" kept " + WideToUtf8(tree) + "\\...: a name made of dots and spaces"), std::string::npos)
        << Log();
    ::RemoveDirectoryW(Long(tree + L"\\...").c_str());
}

// The .tmp step judges the folder against where it was when the phase began: a folder put back as
// a link to somewhere else by then is left alone, with what it leads to.
TEST_F(FileRemovalTest, ExtensionDeletionLeavesAFolderThatLeadsElsewhereByNow) {
    const std::wstring base = L"C:\\uninst-link-fixture\\listed\\";
    if (::GetFileAttributesW((base + L"tree\\swapped").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "link fixture missing (run through CTest)";
    // As if "swapped" had been a plain folder of the product when the phase began.
    EXPECT_EQ(DeleteFilesByExtension((base + L"tree\\swapped").c_str(), L".txt", base + L"tree\\swapped"), 1);
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");
    EXPECT_NE(Log().find(WideToUtf8(base) + "tree\\swapped leads to "), std::string::npos) << Log();

    // Where it still is, its files of that extension go and the others stay.
    std::wstring plain = root + L"extension";
    MakeFile(plain + L"\\a.tmp");
    MakeFile(plain + L"\\deeper\\b.TMP");
    MakeFile(plain + L"\\c.txt");
    EXPECT_EQ(DeleteFilesByExtension(plain.c_str(), L".tmp", FinalDirectoryPath(plain)), 1);
    EXPECT_FALSE(FileExists(plain + L"\\a.tmp"));
    EXPECT_FALSE(FileExists(plain + L"\\deeper\\b.TMP"));
    EXPECT_TRUE(FileExists(plain + L"\\c.txt"));
}

// A removal that goes by an earlier listing still judges each entry as it is when opened: a folder
// listed as plain that is a link by now is taken as a link, and what it leads to stays.
TEST_F(FileRemovalTest, AListedRemovalJudgesEachEntryAsItIsNow) {
    const std::wstring base = L"C:\\uninst-link-fixture\\listed\\";
    if (::GetFileAttributesW((base + L"tree\\swapped").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "link fixture missing (run through CTest)";
    TreeListing listing;
    listing.Add(L"a.txt", FILE_ATTRIBUTE_ARCHIVE, false);
    TreeListing::Entry& swapped = listing.Add(L"swapped", FILE_ATTRIBUTE_DIRECTORY, false);
    swapped.folder.reset(new TreeListing);
    swapped.folder->Add(L"keep.txt", FILE_ATTRIBUTE_ARCHIVE, false);

    LeftoverList leftovers;
    int files = 0;
    ASSERT_TRUE(DeleteListedTreeCollecting((base + L"tree").c_str(), listing, leftovers, [&] { ++files; }));
    EXPECT_FALSE(FileExists(base + L"tree\\a.txt"));
    EXPECT_EQ(ReadFileBytes(base + L"target\\keep.txt"), "user data\n");
    EXPECT_EQ(files, 1);
    EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), base + L"tree\\swapped\\keep.txt"), 0);
}

// A listing of a tree as the count makes it: a plain folder with its own, a link without one.
void ListInto(const std::wstring& directory, TreeListing& listing) {
    base::ForEachEntry(directory, L"*", [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        TreeListing::Entry& entry = listing.Add(data.cFileName, data.dwFileAttributes, false);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            entry.folder.reset(new TreeListing);
            ListInto(path, *entry.folder);
        }
    });
}

// The walk holds each folder and opens its entries by name from it: a link to a user's file and one
// to a user's folder met halfway down a deep tree are taken as links or kept, never followed, and a
// held file below them stays for the restart with the folders that hold it, innermost first. Both
// ways of reading the folders: from the folder's handle, and by a listing made just before.
TEST_F(FileRemovalTest, LinksAndAHeldFileHalfwayDownADeepTreeAreJudgedWhereTheyAre) {
    const std::wstring fixture = L"C:\\uninst-link-fixture\\deep\\";
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "by a listing" : "read from the folders");
        std::wstring tree = fixture + (listed ? L"listed" : L"read");
        std::wstring level4 = tree + L"\\level1\\level2\\level3\\level4";
        if (::GetFileAttributesW((level4 + L"\\folder-link").c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "link fixture missing (run through CTest)";
        std::wstring level5 = level4 + L"\\level5";
        std::wstring held = level5 + L"\\file5.txt";
        TreeListing listing;
        if (listed) ListInto(tree, listing);

        LeftoverList leftovers;
        int files = 0;
        {
            base::UniqueFile holding = Lock(held);
            ASSERT_TRUE(holding);
            auto count = [&] { ++files; };
            ASSERT_TRUE(listed ? DeleteListedTreeCollecting(tree.c_str(), listing, leftovers, count)
                               : DeleteTreeCollecting(tree.c_str(), leftovers, count));
        }
        EXPECT_EQ(ReadFileBytes(fixture + L"target\\user.txt"), "deep user file\n");
        EXPECT_EQ(ReadFileBytes(fixture + L"target\\folder\\keep.txt"), "deep user folder\n");
        EXPECT_EQ(files, 9);  // eight plain files and the file link, taken or kept
        std::wstring at = tree;
        for (int level = 1; level <= 8; ++level) {
            at += L"\\level" + std::to_wstring(level);
            std::wstring file = at + L"\\file" + std::to_wstring(level) + L".txt";
            EXPECT_EQ(FileExists(file), level == 5) << WideToUtf8(file);
        }
        EXPECT_FALSE(FileExists(level5 + L"\\level6"));
        EXPECT_EQ(leftovers, (LeftoverList{held, level5, level4, tree + L"\\level1\\level2\\level3",
                                           tree + L"\\level1\\level2", tree + L"\\level1", tree}));
        // A link left (where the system opens a link as its target) is said, and no leftover.
        std::string log = Log();
        for (const wchar_t* link : {L"user-link.txt", L"folder-link"}) {
            std::wstring path = level4 + L"\\" + link;
            if (FileExists(path)) {
                EXPECT_NE(log.find(" kept " + WideToUtf8(path) + ": it leads to "), std::string::npos) << log;
            }
        }
    }
}

// The count's listing drives the removal: what the listing holds goes, in its order, odd names
// said, and a folder listed without its content is read when it is reached.
TEST_F(FileRemovalTest, AListedRemovalTakesWhatWasListed) {
    std::wstring tree = root + L"listed";
    MakeFile(tree + L"\\one.txt");
    MakeFile(tree + L"\\sub\\two.txt");
    MakeFile(tree + L"\\unlisted\\three.txt");
    bool odd = ::CreateDirectoryW(Long(tree + L"\\...").c_str(), nullptr) != FALSE;
    TreeListing listing;
    listing.Add(L"one.txt", FILE_ATTRIBUTE_ARCHIVE, false);
    listing.Add(L"sub", FILE_ATTRIBUTE_DIRECTORY, false).folder.reset(new TreeListing);
    listing.entries.back().folder->Add(L"two.txt", FILE_ATTRIBUTE_ARCHIVE, false);
    listing.Add(L"unlisted", FILE_ATTRIBUTE_DIRECTORY, false);  // no listing of its own
    if (odd) listing.Add(L"...", FILE_ATTRIBUTE_DIRECTORY, true);

    LeftoverList leftovers;
    int files = 0;
    ASSERT_TRUE(DeleteListedTreeCollecting(tree.c_str(), listing, leftovers, [&] { ++files; }));
    EXPECT_EQ(files, 3);
    EXPECT_FALSE(FileExists(tree + L"\\one.txt"));
    EXPECT_FALSE(FileExists(tree + L"\\sub"));
    EXPECT_FALSE(FileExists(tree + L"\\unlisted"));
    std::string log = Log();
    size_t one = log.find("DeleteFile:" + WideToUtf8(tree) + "\\one.txt");
    size_t two = log.find("DeleteFile:" + WideToUtf8(tree) + "\\sub\\two.txt");
    size_t three = log.find("DeleteFile:" + WideToUtf8(tree) + "\\unlisted\\three.txt");
    EXPECT_TRUE(one != std::string::npos && two != std::string::npos && three != std::string::npos) << log;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    if (odd) {
        EXPECT_NE(log.find(" kept " + WideToUtf8(tree) + "\\...: a name made of dots and spaces"), std::string::npos)
            << log;
        ::RemoveDirectoryW(Long(tree + L"\\...").c_str());
    }
}

// The hostile installations of C:\uninst-link-fixture (laid out by make-link-fixture), one folder
// each.
class HostileInstallTest : public RegistryListTest {
protected:
    bool FixtureMissing(const wchar_t* relative) {
        return ::GetFileAttributesW((L"C:\\uninst-link-fixture\\" + std::wstring(relative)).c_str()) ==
               INVALID_FILE_ATTRIBUTES;
    }
};
#define SKIP_WITHOUT_FIXTURE(folder) \
    if (FixtureMissing(folder)) GTEST_SKIP() << "link fixture missing (run through CTest)"

TEST_F(HostileInstallTest, RegistryListNamesThroughALinkKeepTheUserData) {
    SKIP_WITHOUT_FIXTURE(L"list\\inst\\license.txt");
    const std::wstring base = L"C:\\uninst-link-fixture\\list\\";
    std::wstring install = base + L"inst";
    List({L"game\\album-link\\picture.txt", L"game\\album-link\\sub", L"license.txt", L"game\\level.dat"});
    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    EXPECT_EQ(ReadFileBytes(base + L"userdata\\album\\picture.txt"), "user picture\n");
    EXPECT_EQ(ReadFileBytes(base + L"userdata\\album\\sub\\deep.txt"), "user deep\n");
    EXPECT_EQ(ReadFileBytes(base + L"userdata\\photo.jpg"), "user photo\n");
    EXPECT_FALSE(FileExists(install + L"\\game\\level.dat"));
    EXPECT_TRUE(leftovers.empty());  // what leads elsewhere is kept, never scheduled
    std::string log = Log();
    EXPECT_NE(log.find(" kept " + WideToUtf8(install) + "\\game\\album-link\\picture.txt: it leads to "),
              std::string::npos)
        << log;

    // The walk of the whole directory: the file link is taken as a link or kept, never followed.
    DeleteTreeCollecting(install.c_str(), leftovers, nullptr);
    EXPECT_EQ(ReadFileBytes(base + L"userdata\\photo.jpg"), "user photo\n");
    EXPECT_EQ(ReadFileBytes(base + L"userdata\\album\\picture.txt"), "user picture\n");
    EXPECT_FALSE(FileExists(install + L"\\readme.txt"));
    bool linkLeft = FileExists(install + L"\\license.txt");
    EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), install + L"\\license.txt"), 0);
    if (linkLeft) {
        EXPECT_NE(Log().find(" kept " + WideToUtf8(install) + "\\license.txt: it leads to "), std::string::npos)
            << Log();
    }
    EXPECT_EQ(DeleteFileOrSchedule((install + L"\\license.txt").c_str()), linkLeft ? 0 : 1);
    EXPECT_EQ(DeletePathNow((install + L"\\license.txt").c_str(), leftovers), !linkLeft);
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_EQ(ReadFileBytes(base + L"userdata\\photo.jpg"), "user photo\n");
}

TEST_F(RegistryListTest, NamesOfDotsNeverLeaveTheInstallationDirectory) {
    std::wstring install = root + L"deep\\inst";
    MakeFile(install + L"\\product.dll");
    MakeFile(root + L"VorlixUserData\\keep.txt", "foreign");
    MakeFile(root + L"deep\\keep.txt", "foreign");
    List({L"...\\...\\VorlixUserData", L"...\\keep.txt", L"... \\keep.txt", L". .\\keep.txt", L"product.dll"});
    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    EXPECT_EQ(ReadFileBytes(root + L"VorlixUserData\\keep.txt"), "foreign");
    EXPECT_EQ(ReadFileBytes(root + L"deep\\keep.txt"), "foreign");
    EXPECT_FALSE(FileExists(install + L"\\product.dll"));
    std::string log = Log();
    for (const char* name : {"...\\...\\VorlixUserData", "...\\keep.txt", "... \\keep.txt", ". .\\keep.txt"})
        EXPECT_NE(log.find(std::string(" file list entry ") + name + " is not a path below"), std::string::npos)
            << name << "\n"
            << log;
}

// However a listed file is spelled, it is the file named that goes (read-only or not), and only it;
// a held file is left for the restart, a listed folder goes with its content.
TEST_F(RegistryListTest, EverySpellingOfAListedEntryTakesThatEntryOnly) {
    std::wstring install = root + L"Vorlix";
    struct Case {
        const wchar_t* listed;  // as the list names it
        const wchar_t* file;    // what it names, relative to the installation directory
        DWORD attributes;
    };
    const Case cases[] = {
        {L"plain.dll", L"plain.dll", FILE_ATTRIBUTE_NORMAL},
        {L"sub\\deep.dll", L"sub\\deep.dll", FILE_ATTRIBUTE_NORMAL},
        {L"SUB\\Mixed.DLL", L"sub\\mixed.dll", FILE_ATTRIBUTE_NORMAL},
        {L"sub/slash.dll", L"sub\\slash.dll", FILE_ATTRIBUTE_NORMAL},
        {L"sub\\readonly.dll", L"sub\\readonly.dll", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {L"plugin", L"plugin\\inner\\p.dll", FILE_ATTRIBUTE_NORMAL},
    };
    for (const Case& c : cases) {
        MakeFile(install + L"\\" + c.file);
        ::SetFileAttributesW((install + L"\\" + c.file).c_str(), c.attributes);
    }
    MakeFile(install + L"\\sub\\neighbour.dll", "kept");
    MakeFile(install + L"\\held.dll");
    std::vector<std::wstring> names{L"held.dll"};
    for (const Case& c : cases) names.push_back(c.listed);
    List(names);
    base::UniqueFile holder(::CreateFileW((install + L"\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.IsValid());

    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    std::string log = Log();
    for (const Case& c : cases) {
        EXPECT_FALSE(FileExists(install + L"\\" + c.file)) << WideToUtf8(c.listed) << "\n" << log;
        EXPECT_NE(log.find("DeleteFile:" + WideToUtf8(install) + "\\"), std::string::npos) << log;
    }
    EXPECT_FALSE(FileExists(install + L"\\plugin"));
    EXPECT_EQ(ReadFileBytes(install + L"\\sub\\neighbour.dll"), "kept");
    EXPECT_EQ(leftovers, LeftoverList{install + L"\\held.dll"});
    EXPECT_TRUE(FileExists(install + L"\\held.dll"));
}

TEST_F(HostileInstallTest, AttributesAreNeverChangedThroughAFolderLink) {
    SKIP_WITHOUT_FIXTURE(L"attrs\\inst\\album-link");
    const std::wstring base = L"C:\\uninst-link-fixture\\";
    std::wstring target = base + L"attrs\\readonly-album";
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    DWORD before = ::GetFileAttributesW(target.c_str());
    ASSERT_TRUE(before != INVALID_FILE_ATTRIBUTES && (before & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)));
    std::wstring link = base + L"attrs\\inst\\album-link";
    TryRemoveNow(link.c_str());
    DeleteFileOrSchedule(link.c_str());
    LeftoverList leftovers{link};
    ScheduleLeftovers(leftovers, (base + L"attrs\\inst").c_str());
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), before);
    EXPECT_EQ(ReadFileBytes(target + L"\\keep.txt"), "kept\n");
    EXPECT_TRUE(RestartRecorder::registered.empty());
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(HostileInstallTest, AnInstallationDirectoryLinkedToTheProfileRemovesNothing) {
    SKIP_WITHOUT_FIXTURE(L"profile-link");
    std::wstring install = L"C:\\uninst-link-fixture\\profile-link";
    std::wstring reason;
    EXPECT_TRUE(IsDangerousInstallDir(install.c_str(), &reason)) << WideToUtf8(install);
    wchar_t profile[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile)));
    std::wstring victim = std::wstring(profile) + L"\\vorlix-victim.tmp";
    MakeFile(victim, "foreign");
    List({L"vorlix-victim.tmp"});
    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    // Device-prefixed spellings of a root and of the profile are the same places.
    for (const std::wstring& spelling : {L"\\\\?\\" + std::wstring(profile), L"\\\\.\\" + std::wstring(profile)})
        DeleteFilesListedInRegistry(spelling.c_str(), subKey.c_str(), leftovers);
    EXPECT_EQ(ReadFileBytes(victim), "foreign");
    ::DeleteFileW(victim.c_str());
}

TEST_F(RegistryListTest, DeviceSpellingsOfARootRemoveNothing) {
    MakeFile(root + L"victim.txt", "foreign");
    List({root.substr(3) + L"victim.txt"});
    LeftoverList leftovers;
    for (const wchar_t* spelling : {L"\\\\?\\C:\\", L"\\\\.\\C:\\", L"\\\\?\\C:"})
        DeleteFilesListedInRegistry(spelling, subKey.c_str(), leftovers);
    EXPECT_EQ(ReadFileBytes(root + L"victim.txt"), "foreign");
    EXPECT_NE(Log().find(" installation directory \\\\?\\C:\\ is a drive or share root"), std::string::npos) << Log();
}

TEST_F(RegistryListTest, ListedFoldersBelowALongInstallationPathAreRemoved) {
    // 259 characters: every listed path below it is longer than the classic limit.
    std::wstring install = root + L"i";
    install += std::wstring(259 - install.size(), L'v');
    ASSERT_EQ(install.size(), 259u);
    MakeFileAnyLength(install + L"\\plugin\\p.dll");
    MakeFileAnyLength(install + L"\\top.dll");
    List({L"plugin", L"top.dll"});
    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    EXPECT_FALSE(ExistsAnyLength(install + L"\\plugin"));
    EXPECT_FALSE(ExistsAnyLength(install + L"\\top.dll"));
    EXPECT_TRUE(leftovers.empty()) << Log();
}

TEST_F(RegistryListTest, AnInstallationPathWithTrailingBlanksIsRefusedAndSaid) {
    std::wstring install = root + L"Vorlix";
    MakeFile(install + L"\\listed.dll");
    List({L"listed.dll"});
    LeftoverList leftovers;
    std::wstring spelled = install + L"  ";
    DeleteFilesListedInRegistry(spelled.c_str(), subKey.c_str(), leftovers);
    EXPECT_NE(Log().find(" installation directory " + WideToUtf8(spelled) + " is a path with a name ending in a blank"),
              std::string::npos)
        << Log();
}

// The holding folder of another drive. T: is a second drive of the test prefix.
class HoldingFolderTest : public FileRemovalTest {
protected:
    void SetUp() override {
        ::RemoveDirectoryW(L"T:\\.temp");
        ::DeleteFileW(L"T:\\.temp");
        FileRemovalTest::SetUp();
        if (::GetFileAttributesW(L"T:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive T: in this prefix";
    }
    void TearDown() override {
        FileRemovalTest::TearDown();
        ::SetFileAttributesW(L"T:\\.temp", FILE_ATTRIBUTE_NORMAL);
        RemoveTree(L"T:\\.temp");
        ::DeleteFileW(L"T:\\.temp");
        ::DeleteFileW(L"T:\\Vorlix\\left.dll");
        ::RemoveDirectoryW(L"T:\\Vorlix");
    }
};

TEST_F(HoldingFolderTest, AUsersFileNamedLikeTheHoldingFolderIsNeitherUsedNorRegistered) {
    MakeFile(L"T:\\.temp", "user file");
    MakeFile(L"T:\\Vorlix\\left.dll");
    std::wstring moved;
    EXPECT_FALSE(MoveToHoldingFolder(L"T:\\Vorlix\\left.dll", moved));
    EXPECT_NE(Log().find(" T:\\.temp is not a real directory: not used"), std::string::npos) << Log();
    base::UniqueFile lock = Lock(L"T:\\Vorlix\\left.dll");  // not deletable now, nowhere to go: kept
    LeftoverList leftovers{L"T:\\Vorlix\\left.dll"};
    ScheduleLeftovers(leftovers, L"T:\\Vorlix");
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_NE(Log().find(" kept T:\\Vorlix\\left.dll: no holding folder took it"), std::string::npos) << Log();
    EXPECT_EQ(ReadFileBytes(L"T:\\.temp"), "user file");
}

TEST_F(HoldingFolderTest, APreExistingDotTempIsNeverUsedAndOneMadeNowIsRegisteredLast) {
    // A user's own ".temp", made before the run: a user may rename it and put a link there.
    ASSERT_TRUE(::CreateDirectoryW(L"T:\\.temp", nullptr));
    MakeFile(L"T:\\.temp\\notes.txt", "user data");
    MakeFile(L"T:\\Vorlix\\left.dll");
    LeftoverList leftovers{L"T:\\Vorlix\\left.dll"};
    ScheduleLeftovers(leftovers, L"T:\\Vorlix");
    EXPECT_TRUE(RestartRecorder::registered.empty());
    EXPECT_TRUE(FileExists(L"T:\\Vorlix\\left.dll"));
    EXPECT_NE(Log().find(" T:\\.temp was not made by this run: not used"), std::string::npos) << Log();
    EXPECT_EQ(ReadFileBytes(L"T:\\.temp\\notes.txt"), "user data");
    std::set<std::wstring> inside = GuidEntries(L"T:\\.temp");
    EXPECT_TRUE(inside.empty());

    // Made by this run: registered after what it holds.
    ::DeleteFileW(L"T:\\.temp\\notes.txt");
    ASSERT_TRUE(::RemoveDirectoryW(L"T:\\.temp"));
    RestartRecorder::registered.clear();
    leftovers = {L"T:\\Vorlix\\left.dll"};
    ScheduleLeftovers(leftovers, L"T:\\Vorlix");
    ASSERT_EQ(RestartRecorder::registered.size(), 2u);
    EXPECT_EQ(RestartRecorder::registered[0].substr(0, 9), L"T:\\.temp\\");
    EXPECT_EQ(RestartRecorder::registered[1], L"T:\\.temp");
    ExpectOnlyHoldingFolders();

    // A user's C:\.temp is never used: the Windows drive's holding folder is in the system's
    // temporary folder.
    ::CreateDirectoryW(L"C:\\.temp", nullptr);
    RestartRecorder::registered.clear();
    MakeFile(root + L"Vorlix\\left.dll");
    leftovers = {root + L"Vorlix\\left.dll"};
    ScheduleLeftovers(leftovers, (root + L"Vorlix").c_str());
    ASSERT_EQ(RestartRecorder::registered.size(), 2u);
    ExpectOnlyHoldingFolders();
    EXPECT_TRUE(GuidEntries(L"C:\\.temp").empty());
    ::RemoveDirectoryW(L"C:\\.temp");
}

// Whatever way a file stays for now, it waits for the restart only in a holding folder this run
// made; what cannot be moved there is kept and said, never named where it is.
TEST_F(FileRemovalTest, RestartDeletionsLieOnlyInHoldingFoldersThisRunMade) {
    std::wstring install = root + L"Vorlix";
    MakeFile(install + L"\\tree\\a.txt");
    std::vector<base::UniqueModule> images;
    for (const wchar_t* name : {L"alone.dll", L"tree\\held.dll", L"cache\\old.tmp", L"listed\\held.dll"}) {
        ::CreateDirectoryW(base::ParentPath(install + L"\\" + name).c_str(), nullptr);
        images.push_back(HoldAsImage(install + L"\\" + name));
        ASSERT_TRUE(images.back()) << WideToUtf8(name);
    }
    MakeFile(install + L"\\locked.bin");
    base::UniqueFile lock = Lock(install + L"\\locked.bin");

    EXPECT_EQ(DeleteFileOrSchedule((install + L"\\alone.dll").c_str()), 0);
    EXPECT_EQ(DeleteFileOrSchedule((install + L"\\locked.bin").c_str()), 0);
    EXPECT_EQ(DeleteDirectoryTree((install + L"\\tree").c_str()), 1);
    EXPECT_EQ(DeleteFilesByExtension((install + L"\\cache").c_str(), L".tmp"), 1);
    LeftoverList leftovers;
    DeleteTreeCollecting((install + L"\\listed").c_str(), leftovers, nullptr);
    ScheduleLeftovers(leftovers, install.c_str());
    RegisterHoldingFolders();

    // Four held files, and their holding folder after them.
    EXPECT_EQ(RestartRecorder::registered.size(), 5u) << Log();
    ExpectOnlyHoldingFolders();
    for (const std::wstring& path : RestartRecorder::registered) EXPECT_TRUE(FileExists(Plain(path)));
    for (const wchar_t* name : {L"alone.dll", L"tree", L"cache\\old.tmp", L"listed"})
        EXPECT_FALSE(FileExists(install + L"\\" + name)) << WideToUtf8(name);
    // Held so that it cannot even be moved: kept where it is, and said.
    EXPECT_TRUE(FileExists(install + L"\\locked.bin"));
    EXPECT_NE(Log().find(" kept " + WideToUtf8(install) + "\\locked.bin: no holding folder took it"), std::string::npos)
        << Log();
}

// Generated file-list names up to the longest value name the registry holds: each is read, judged
// and used or refused with a log line; none ends the run.
TEST_F(RegistryListTest, GeneratedLongNamesAreUsedOrRefusedAndNeverCrash) {
    TestSeed seed(20261213);
    std::mt19937 rng(seed.Value());
    auto component = [&](size_t length) {
        static const wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789_-";
        std::wstring text;
        for (size_t i = 0; i < length; ++i) text += kAlphabet[rng() % (wcslen(kAlphabet))];
        return text;
    };
    // A relative path of exactly length characters, in components of 1 to 200.
    auto path = [&](size_t length) {
        std::wstring text;
        while (text.size() < length) {
            if (!text.empty()) text += L'\\';
            size_t left = length - text.size();
            text += component(left <= 200 ? left : 1 + rng() % 200);
        }
        return text;
    };
    std::wstring install = root + L"Vorlix";
    MakeFile(install + L"\\product.dll");
    MakeFile(root + L"outside.txt", "foreign");
    std::vector<std::wstring> names, existing;
    size_t refusedOrMissing = 0;
    for (size_t length : {1100u, 2000u, 8000u, 16000u, 16383u}) {
        // There, and removed; or, past what the file system takes (Wine's Unix paths stop near
        // 4,096 bytes), a name of nothing, refused.
        std::wstring listed = path(length);
        std::wstring full = install + L"\\" + listed;
        for (size_t slash = full.find(L'\\', 3); slash != std::wstring::npos; slash = full.find(L'\\', slash + 1))
            ::CreateDirectoryW(Long(full.substr(0, slash)).c_str(), nullptr);
        base::UniqueFile made(::CreateFileW(Long(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        if (made) {
            existing.push_back(full);
        } else {
            ++refusedOrMissing;
        }
        made.Reset();
        names.push_back(listed);
        names.push_back(component(length));  // one name past every file system's limit
        std::wstring climbing = path(length);
        size_t at = climbing.find(L'\\', climbing.size() / 2);
        names.push_back(climbing.replace(at, 1, L"\\..\\..\\..\\").substr(0, length));  // climbs: refused
        std::wstring odd = path(length);
        odd[rng() % odd.size()] = L"*?\"<>|:"[rng() % 7];
        names.push_back(odd);
        refusedOrMissing += 3;
    }
    List(names);
    LeftoverList leftovers;
    DeleteFilesListedInRegistry(install.c_str(), subKey.c_str(), leftovers);
    EXPECT_FALSE(existing.empty());
    for (const std::wstring& file : existing) EXPECT_FALSE(ExistsAnyLength(file)) << WideToUtf8(file.substr(0, 120));
    EXPECT_TRUE(FileExists(install + L"\\product.dll"));
    EXPECT_EQ(ReadFileBytes(root + L"outside.txt"), "foreign");
    EXPECT_TRUE(leftovers.empty());
    std::string log = Log();
    size_t lines = 0;
    for (size_t at = log.find(" file list entry "); at != std::string::npos; at = log.find(" file list entry ", at + 1))
        ++lines;
    EXPECT_EQ(lines, refusedOrMissing) << log;
}

}  // namespace
