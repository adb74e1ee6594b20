// The uninstall sequence against a small installation in a private folder, with the embedded
// setup configuration and the real archive engine.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "base/WaitLimit.h"
#include "base/testsupport/TestEnvironment.h"
#include "base/testsupport/TestSupport.h"
#include "config/ArchiveEngine.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"
#include "engine/UIThreadWindow.h"
#include "engine/UninstallTask.h"
#include "engine/tests/HookTestSupport.h"

using namespace testing_support;
using base::WideToUtf8;

namespace {

std::wstring Folder(int csidl, const wchar_t* below) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return std::wstring(path) + L"\\" + below;
}

BOOL AcceptRestartDeletion(const wchar_t*) { return TRUE; }

// Records every report; optionally reacts to one.
class RecordingCallback : public IUninstallCallback {
public:
    void OnUninstallStart() override {
        events.push_back("start");
        if (onStart) onStart();
    }
    void OnProgress(int percent) override {
        events.push_back("progress " + std::to_string(percent));
        progress.push_back(percent);
        if (onProgress) onProgress(percent);
    }
    void OnUninstallEnd() override { events.push_back("end"); }
    void OnRealInstallEnd() override {
        realEndThread = ::GetCurrentThreadId();
        ::SetEvent(realEnd.Get());
    }
    std::vector<std::string> events;
    std::vector<int> progress;
    std::function<void()> onStart;
    std::function<void(int)> onProgress;
    DWORD realEndThread = 0;
    base::UniqueHandle realEnd{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Pumps the UI thread until the event is set or the time is up.
bool PumpUntil(HANDLE event, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        if (::MsgWaitForMultipleObjects(1, &event, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) return true;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    return false;
}

// Runs the file phase on a worker thread while this thread pumps messages, as the program's UI
// thread does (every progress report is a cross-thread send); false when it does not end in time.
bool RunFilePhasePumping(CUninstaller& uninstaller) {
    base::UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread worker([&] {
        uninstaller.RunFilePhase();
        ::SetEvent(done.Get());
    });
    bool finished = PumpUntil(done.Get(), 60000);
    worker.join();
    return finished;
}

class UninstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        _wsetlocale(LC_ALL, L"chs");
        Logger().SetLogFile(logPath.c_str());
        saved = gScheduleDeleteAtRestart;
        gScheduleDeleteAtRestart = &AcceptRestartDeletion;  // keep the prefix's pending list clean
        ASSERT_TRUE(CreateUIThreadWindow());
        ASSERT_TRUE(LoadArchiveEngine(ARCHIVE_ENGINE_PATH));
        ASSERT_TRUE(task.InitConfig(::GetModuleHandleW(nullptr), 209, L"SETUPCONFIG", L"ziver.olvaneprj"));

        for (const wchar_t* name :
             {L"vuzezira.exe", L"config.set", L"product", L"game\\a.pak", L"game\\b.pak", L"utils\\helper.dll"})
            MakeFile(install + L"\\" + name);
        MakeFile(install + L"\\my-notes.txt", "foreign");  // not the product's: stays
        MakeFile(localData + L"\\cef_cache\\cache.bin");
        MakeFile(localData + L"\\wallpapers\\mine.jpg");
        MakeFile(roamingData + L"\\settings.json");
        task.SetInstallDir(install.c_str());
    }
    void TearDown() override {
        gScheduleDeleteAtRestart = saved;
        DeleteDirectoryTree(localData.c_str());
        DeleteDirectoryTree(roamingData.c_str());
    }
    std::string Log() { return ReadFileBytes(logPath); }

    void RunAndCheck(int removeUserData) {
        task.SetRemoveUserData(removeUserData);
        RecordingCallback callback;
        task.StartUninstall(&callback);
        ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));

        // Six product files counted: the file phase runs from 24 to 98, then 97, 98, 99; never 100.
        EXPECT_EQ(callback.progress, (std::vector<int>{1, 4, 5, 6, 7, 8, 9, 24, 39, 54, 68, 83, 98, 97, 98, 99}));
        EXPECT_EQ(callback.events.front(), "start");
        EXPECT_EQ(callback.events.back(), "end");
        EXPECT_NE(callback.realEndThread, ::GetCurrentThreadId());  // made on the worker

        for (const wchar_t* name : {L"vuzezira.exe", L"config.set", L"product", L"game", L"utils"})
            EXPECT_FALSE(FileExists(install + L"\\" + name)) << WideToUtf8(name);
        EXPECT_EQ(ReadFileBytes(install + L"\\my-notes.txt"), "foreign");
        EXPECT_FALSE(FileExists(localData + L"\\cef_cache"));
        EXPECT_FALSE(FileExists(roamingData));
        EXPECT_EQ(FileExists(localData + L"\\wallpapers\\mine.jpg"), removeUserData == 0);

        std::string log = Log();
        size_t at = 0;
        for (const char* line :
             {"start uninstall thread...", "start call program", "start close all processes",
              "enter KillProcessesInInstallPath szTargetDir=", "end KillProcessesInInstallPath",
              "remove desktop shortcuts", "remove start menu shortcuts", "remove cef cache", "remove file by registry",
              "remove registry", "remove autorun", "delete vorlixsvc fail", "start delete all files in ",
              "File NOT exists in xml: MY-NOTES.TXT", "end delete all files in ", "start uninstall Quendril.",
              "start create runonce bat", "re unistinfo ret=0"}) {
            size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
            at = found;
        }
        EXPECT_EQ(log.find("remove appdata") != std::string::npos, removeUserData == 1);
    }

    base::ScopedCoInitialize com;  // the XML reader is a COM object, as on the program's UI thread
    RestartDeletion saved = nullptr;
    TempFolder folder{L"seq"};
    std::wstring install = folder.Path() + L"Vorlix";
    std::wstring logPath = folder.Path() + L"ziver_uninst.log";
    std::wstring localData = Folder(CSIDL_LOCAL_APPDATA, L"vuzezira");
    std::wstring roamingData = Folder(CSIDL_APPDATA, L"vuzezira");
    CUninstallTask task{/*shutdownWaitMs=*/2000};
};

TEST_F(UninstallerTest, RunsTheSequenceKeepingWallpaperData) { RunAndCheck(0); }
TEST_F(UninstallerTest, RunsTheSequenceRemovingWallpaperData) { RunAndCheck(1); }

TEST_F(UninstallerTest, DetachedCallbackHearsNothingMore) {
    RecordingCallback callback;
    callback.onProgress = [&](int percent) {
        if (percent >= 10) task.DetachCallback();  // the window closes during the file phase
    };
    task.StartUninstall(&callback);
    // No report comes now: wait for the run itself to finish, seen in the log.
    DWORD start = ::GetTickCount();
    while (Log().find("re unistinfo") == std::string::npos && ::GetTickCount() - start < 60000) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::Sleep(20);
    }
    ::Sleep(200);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    EXPECT_EQ(callback.progress, (std::vector<int>{1, 4, 5, 6, 7, 8, 9, 24}));
    EXPECT_EQ(callback.events.back(), "progress 24");
    EXPECT_EQ(::WaitForSingleObject(callback.realEnd.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(FileExists(install + L"\\product"));  // the run went on
}

TEST_F(UninstallerTest, SecondStartWhileRunningStartsNothing) {
    RecordingCallback callback;
    callback.onStart = [&] { task.StartUninstall(&callback); };  // the worker is busy with the first
    task.StartUninstall(&callback);
    ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));
    ::Sleep(300);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    EXPECT_EQ(std::count(callback.events.begin(), callback.events.end(), "start"), 1);
}

// A run that outlives the shut-down wait must not touch the destroyed task: the task's memory is
// overwritten once it is gone, then the run is let go on.
TEST_F(UninstallerTest, RunOutlivingTheShutDownWaitKeepsWhatItUses) {
    alignas(CUninstallTask) unsigned char storage[sizeof(CUninstallTask)];
    auto* doomed = new (storage) CUninstallTask(/*shutdownWaitMs=*/200);
    ASSERT_TRUE(doomed->InitConfig(::GetModuleHandleW(nullptr), 209, L"SETUPCONFIG", L"ziver.olvaneprj"));
    doomed->SetInstallDir(install.c_str());
    RecordingCallback callback;
    // Nothing is pumped yet: the run waits in its first call to the UI thread.
    doomed->StartUninstall(&callback);
    ::Sleep(200);
    DWORD started = ::GetTickCount();
    doomed->~CUninstallTask();
    EXPECT_LT(::GetTickCount() - started, 5000u);
    memset(storage, 0xDD, sizeof(storage));
    ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));
    EXPECT_EQ(callback.events.front(), "start");
    EXPECT_EQ(callback.events.back(), "end");
    EXPECT_FALSE(FileExists(install + L"\\product"));
}

// Hundreds of files share 88 steps of the bar: the UI hears each value once, rising, as the
// worker's synchronous reports reach it.
TEST_F(UninstallerTest, FilePhaseReportsEachDistinctValueOnceInOrder) {
    const int extra = 300;
    for (int i = 0; i < extra; ++i) MakeFile(install + L"\\game\\many\\f" + std::to_wstring(i) + L".bin");
    const int counted = 6 + extra;  // the six product files of the fixture and these
    std::vector<int> expected;
    for (int done = 1; done <= counted; ++done) {
        int value = static_cast<int>(static_cast<float>(done) / static_cast<float>(counted) * 88.0f + 10.0f);
        if (expected.empty() || expected.back() != value) expected.push_back(value);
    }
    ASSERT_EQ(expected.back(), 98);
    expected.insert(expected.end(), {97, 98});

    RecordingCallback callback;
    CUninstaller& uninstaller = task.Uninstaller();
    uninstaller.AttachCallback(&callback);
    uninstaller.SetInstallDir(install.c_str());
    bool finished = RunFilePhasePumping(uninstaller);
    uninstaller.AttachCallback(nullptr);
    ASSERT_TRUE(finished);

    EXPECT_EQ(callback.progress, expected);
    EXPECT_LE(callback.progress.size(), 91u);  // at most one per step of the bar, not one per file
    EXPECT_FALSE(FileExists(install + L"\\game"));
}

// The relocated run's first process runs from the installation directory. The file phase waits for
// it to end before it removes anything, so its executable goes at once; one that outlives the wait
// is left behind, and the log says which way it went, before the phase's first line.
TEST_F(UninstallerTest, FilePhaseWaitsForTheFirstProcessWithABound) {
    struct Case {
        const char* what;
        const wchar_t* cap;  // the test build's cap on the wait; null: the wait as written
        DWORD endAfterMs;    // when the process is ended; 0: only after the phase
        const char* line;
        bool executableGoes;
    };
    const Case cases[] = {
        {"ends while the phase waits", nullptr, 1500, R"(first process \d+ ended \(waited \d+ ms\))", true},
        {"outlives the wait", L"800", 0, R"(first process \d+ still runs after 800 ms, going on)", false},
    };
    const std::wstring executable = install + L"\\Uninstall.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hook_tests::Place(L"fixture-product.exe", executable);  // signed: the product's own entry
        ScopedEnvironmentVariable cap(base::kTestWaitLimitVariable, c.cap);
        base::UniqueHandle first = StartProcess(executable, L"--sleep");
        ASSERT_TRUE(first);
        std::thread ender;
        if (c.endAfterMs) {
            ender = std::thread([&] {
                ::Sleep(c.endAfterMs);
                ::TerminateProcess(first.Get(), 0);
            });
        }
        std::string before = Log();
        CUninstaller& uninstaller = task.Uninstaller();
        uninstaller.SetInstallDir(install.c_str());
        base::UniqueHandle waitable(::OpenProcess(SYNCHRONIZE, FALSE, ::GetProcessId(first.Get())));
        ASSERT_TRUE(waitable);
        uninstaller.SetPredecessor(std::move(waitable));
        bool finished = RunFilePhasePumping(uninstaller);
        if (ender.joinable()) ender.join();
        bool ranThroughThePhase = ::WaitForSingleObject(first.Get(), 0) == WAIT_TIMEOUT;
        ::TerminateProcess(first.Get(), 0);
        ::WaitForSingleObject(first.Get(), 5000);
        ASSERT_TRUE(finished);

        std::string log = Log().substr(before.size());
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, std::regex(c.line))) << log;
        size_t phase = log.find("start delete all files in ");
        ASSERT_NE(phase, std::string::npos) << log;
        EXPECT_LT(static_cast<size_t>(match.position(0)), phase) << log;
        EXPECT_EQ(ranThroughThePhase, !c.endAfterMs);
        // A running executable cannot be deleted: it is moved aside for the restart instead.
        bool leftForTheRestart = log.find("cut " + WideToUtf8(executable) + " to ") != std::string::npos;
        EXPECT_EQ(leftForTheRestart, !c.executableGoes) << log;
        if (c.executableGoes) {
            EXPECT_FALSE(FileExists(executable)) << log;
        }
        uninstaller.Leftovers() = LeftoverList();
        ::DeleteFileW(executable.c_str());
    }
}

// A drive root named as the installation directory: nothing below it is removed, the per-user
// data folders still go.
TEST_F(UninstallerTest, DriveRootAsInstallationDirectoryKeepsEverythingBelowIt) {
    if (::GetFileAttributesW(L"T:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive T: in this prefix";
    MakeFile(L"T:\\config.set", "listed name, but on a drive root");
    MakeFile(L"T:\\game\\save.dat", "listed folder name, but on a drive root");
    MakeFile(L"T:\\cleanup.tmp", "a .tmp file of somebody else");
    task.SetInstallDir(L"T:\\");
    RecordingCallback callback;
    task.StartUninstall(&callback);
    ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));
    EXPECT_EQ(ReadFileBytes(L"T:\\config.set"), "listed name, but on a drive root");
    EXPECT_EQ(ReadFileBytes(L"T:\\game\\save.dat"), "listed folder name, but on a drive root");
    EXPECT_EQ(ReadFileBytes(L"T:\\cleanup.tmp"), "a .tmp file of somebody else");
    EXPECT_FALSE(FileExists(roamingData));
    EXPECT_FALSE(FileExists(localData + L"\\cef_cache"));
    std::string log = Log();
    EXPECT_NE(log.find("installation directory T:\\ is a drive or share root: its files are kept"), std::string::npos)
        << log;
    EXPECT_NE(log.find("installation directory T:\\ is a drive or share root: its .tmp files are kept"),
              std::string::npos);
    ::DeleteFileW(L"T:\\config.set");
    ::DeleteFileW(L"T:\\cleanup.tmp");
    ::DeleteFileW(L"T:\\game\\save.dat");
    ::RemoveDirectoryW(L"T:\\game");
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

// Folders of the system named as the installation directory: each is left as it was, itself
// included, and the log says why once and then which steps are skipped.
TEST_F(UninstallerTest, RefusedDirectoriesAreLeftAsTheyWere) {
    for (int csidl : {CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_STARTUP, CSIDL_COMMON_STARTUP}) {
        std::wstring dir = ShellFolder(csidl);
        ASSERT_FALSE(dir.empty());
        bool made = ::SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr) == ERROR_SUCCESS;
        ASSERT_TRUE(IsEmptyFolder(dir)) << WideToUtf8(dir) << " is not empty: its removal would fail anyway";
        CUninstallTask run{/*shutdownWaitMs=*/2000};
        ASSERT_TRUE(run.InitConfig(::GetModuleHandleW(nullptr), 209, L"SETUPCONFIG", L"ziver.olvaneprj"));
        run.SetInstallDir(dir.c_str());
        RecordingCallback callback;
        std::string before = Log();
        run.StartUninstall(&callback);
        ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));
        std::string log = Log().substr(before.size());
        EXPECT_TRUE(base::IsExistingDirectory(dir)) << WideToUtf8(dir) << "\n" << log;
        EXPECT_NE(log.find("installation directory " + WideToUtf8(dir) +
                           " is a system folder: nothing in it is ended, run, written or removed"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("installation directory refused: removing the directory skipped"), std::string::npos) << log;
        if (made) ::RemoveDirectoryW(dir.c_str());
    }
}

// The profile as installation directory, with hook lists naming a user's program that runs: the
// program keeps running and nothing is started.
TEST_F(UninstallerTest, TheProfileAsInstallationDirectoryEndsAndStartsNothing) {
    const std::wstring profile = ShellFolder(CSIDL_PROFILE), name = L"Downloads\\vorlix-verdict-tool.exe";
    const std::wstring tool = profile + L"\\" + name, journal = folder.Path() + L"journal.txt";
    ScopedEnvironmentVariable journalVariable(L"VORLIX_HOOK_JOURNAL", journal.c_str());
    hook_tests::Place(L"fixture-hook-exe-hang.exe", tool);
    base::UniqueHandle running = StartProcess(tool, L"--running");
    ASSERT_TRUE(running);
    auto lines = [&] {
        std::string text = ReadFileBytes(journal);
        return std::count(text.begin(), text.end(), '\n');
    };
    for (int i = 0; i < 250 && lines() == 0; ++i) ::Sleep(20);
    ASSERT_EQ(lines(), 1);
    hook_tests::HookKey runList(kRunListKey, {{name, L"--from-run-list"}});
    hook_tests::HookKey filePe(kFilePeKey, {{name, L"--from-file-pe"}});

    task.SetInstallDir(profile.c_str());
    RecordingCallback callback;
    task.StartUninstall(&callback);
    bool ended = PumpUntil(callback.realEnd.Get(), 60000);
    bool stillRunning = ::WaitForSingleObject(running.Get(), 0) == WAIT_TIMEOUT;
    ::TerminateProcess(running.Get(), 0);
    ::WaitForSingleObject(running.Get(), 5000);
    std::string journalText = ReadFileBytes(journal);
    ::DeleteFileW(tool.c_str());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(stillRunning) << "the user's program was ended";
    EXPECT_EQ(journalText.find("--from-"), std::string::npos) << journalText;
    EXPECT_TRUE(base::IsExistingDirectory(profile));
    std::string log = Log();
    for (const char* step : {"run_list", "file_pe", "wallpaper helper", "ending the hook library's hosts"})
        EXPECT_NE(log.find(std::string("installation directory refused: ") + step + " skipped"), std::string::npos)
            << step << "\n"
            << log;
}

const wchar_t* const kProductNames[] = {L"vuzezira.exe", L"config.set", L"product", L"game\\a.pak",
                                        L"utils\\helper.dll"};

// The installation directory put back as a link (a junction needs no rights) to another
// application's folder that holds files of the product's names (laid out by make-link-fixture):
// nothing of that folder goes, whatever it holds.
TEST_F(UninstallerTest, AnInstallationDirectoryThatIsALinkIsRefused) {
    const std::wstring link = L"C:\\uninst-link-fixture\\swap\\Vorlix",
                       other = L"C:\\uninst-link-fixture\\swap\\other-app\\";
    ASSERT_TRUE(IsReparsePoint(::GetFileAttributesW(link.c_str()))) << "the link fixture is missing";
    task.SetInstallDir(link.c_str());
    RecordingCallback callback;
    task.StartUninstall(&callback);
    ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));
    for (const wchar_t* name : kProductNames)
        EXPECT_EQ(ReadFileBytes(other + name), "the other application's\n") << WideToUtf8(name);
    std::string log = Log();
    EXPECT_NE(log.find("installation directory " + WideToUtf8(link) +
                       " is a link, not a folder: nothing in it is ended, run, written or removed"),
              std::string::npos)
        << log;
}

// Once judged, the installation directory is held for the run: renamed away while the run goes on
// (to put another folder in its place), it would have the run remove that folder's files.
TEST_F(UninstallerTest, TheJudgedDirectoryCannotBeSwappedDuringTheRun) {
    const std::wstring victim = folder.Path() + L"victim", away = folder.Path() + L"Vorlix-away";
    for (const wchar_t* name : kProductNames) MakeFile(victim + L"\\" + name, "not the product's");
    bool renamed = false;
    RecordingCallback callback;
    callback.onStart = [&] {  // on the UI thread, while the worker waits: the verdict is made by now
        renamed = ::MoveFileW(install.c_str(), away.c_str()) != FALSE;
        if (renamed) ::MoveFileW(victim.c_str(), install.c_str());
    };
    task.StartUninstall(&callback);
    ASSERT_TRUE(PumpUntil(callback.realEnd.Get(), 60000));
    EXPECT_FALSE(renamed) << "the installation directory was renamed during the run";
    const std::wstring holder = renamed ? install : victim;
    for (const wchar_t* name : kProductNames)
        EXPECT_EQ(ReadFileBytes(holder + L"\\" + name), "not the product's") << WideToUtf8(name);
    if (!renamed) {  // the run itself went on as usual in the held directory
        EXPECT_FALSE(FileExists(install + L"\\vuzezira.exe"));
        EXPECT_EQ(ReadFileBytes(install + L"\\my-notes.txt"), "foreign");
    }
}

// On a thread of its own, so that a call window made by an earlier test on this thread cannot
// hide one made by the refused check.
TEST(UninstallTask, PreInitCheckRefusesAnUnsignedExecutable) {
    int answer = -1;
    int windows = -1;
    std::thread checker([&] {
        CUninstallTask task;
        answer = task.PreInitCheck();
        windows = 0;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND, LPARAM count) -> BOOL {
                ++*reinterpret_cast<int*>(count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
    });
    checker.join();
    EXPECT_EQ(answer, 2);  // this test program is not signed
    EXPECT_EQ(windows, 0) << "the refused check made the call window";
}

// The archive engine is checked like the product's other libraries: the signature decides, even
// when an engine is held already, and only a full path is loaded.
TEST(UninstallTask, ArchiveEngineLoadsOnlyWhenSigned) {
    EXPECT_EQ(LoadSignedArchiveEngine(UNSIGNED_ENGINE_PATH), 3);
    EXPECT_EQ(LoadSignedArchiveEngine(L"7z.dll"), 3);
    EXPECT_EQ(LoadSignedArchiveEngine(L""), 3);
    EXPECT_EQ(LoadSignedArchiveEngine(ARCHIVE_ENGINE_PATH), 0);
    CArchiveEngine byName;
    EXPECT_FALSE(byName.Load(L"7z.dll")) << "a bare name would be searched for";
    EXPECT_FALSE(byName.Load(L"..\\7z.dll"));
    EXPECT_TRUE(byName.Load(ARCHIVE_ENGINE_PATH));
}

TEST(UninstallTask, GetInstallDirCopiesOnlyWhatFits) {
    CUninstallTask task;
    wchar_t buffer[16];
    wcscpy(buffer, L"untouched");
    task.GetInstallDir(buffer, 16);
    EXPECT_STREQ(buffer, L"untouched");  // no directory yet
    task.SetInstallDir(L"C:\\Vorlix");   // 9 characters
    task.GetInstallDir(buffer, 9);
    EXPECT_STREQ(buffer, L"untouched");  // no room for the terminator
    task.GetInstallDir(buffer, 10);
    EXPECT_STREQ(buffer, L"C:\\Vorlix");
    task.GetInstallDir(nullptr, 10);
    task.SetInstallDir(nullptr);
    wcscpy(buffer, L"kept");
    task.GetInstallDir(buffer, 16);
    EXPECT_STREQ(buffer, L"kept");
}

}  // namespace
