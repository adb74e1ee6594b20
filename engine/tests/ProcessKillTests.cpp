// Process termination against running copies of the fixture product: a product that obeys its
// exit event and one that ignores it, hosts of the hook library, a neighbouring folder whose name
// begins with the installation directory's, and the spellings of a path.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "base/SmartLogger.h"
#include "base/testsupport/TestEnvironment.h"
#include "base/testsupport/TestSupport.h"
#include "engine/ProcessKill.h"
#include "engine/fixture/FixtureProcesses.h"

using namespace testing_support;

namespace {

const std::wstring kProduct = FIXTURE_OUT_DIR L"fixture-product.exe";
const std::wstring kLibrary = FIXTURE_OUT_DIR L"fixture-library.dll";
constexpr int kKilled = 0;           // the exit code every termination by path uses
constexpr int kHookHostKilled = -1;  // 0xFFFFFFFF

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(20);
    }
    return true;
}

bool StillRunning(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

int ExitCode(HANDLE process) {
    if (::WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) return 12345;  // still running
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

std::wstring ShortForm(const std::wstring& path) {
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(shortPath) : path;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& ch : text) ch = static_cast<wchar_t>(towlower(ch));
    return text;
}

class ProcessKillTest : public ::testing::Test {
protected:
    void SetUp() override { Logger().SetLogFile(logPath.c_str()); }
    void TearDown() override { EndStarted(); }
    void EndStarted() {
        for (const base::UniqueHandle& process : started)
            if (StillRunning(process.Get())) {
                ::TerminateProcess(process.Get(), 1);
                ::WaitForSingleObject(process.Get(), 5000);
            }
        started.clear();
    }

    // A copy of the fixture product (or another file of the build) at path.
    void Place(const std::wstring& path, const std::wstring& source = kProduct) {
        ::SHCreateDirectoryExW(nullptr, path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
        ASSERT_TRUE(::CopyFileW(source.c_str(), path.c_str(), FALSE)) << base::WideToUtf8(path);
    }
    HANDLE Start(const std::wstring& program, const std::wstring& arguments) {
        started.push_back(StartProcess(program, arguments));
        EXPECT_TRUE(started.back()) << base::WideToUtf8(program);
        return started.back().Get();
    }
    // Waits until the product has made its exit event and holds it from then on: a helper that is
    // slow to start must still find it set once the product has gone.
    void HoldExitEvent() {
        ASSERT_TRUE(WaitUntil(
            [this] {
                exitEvent.Reset(::OpenEventW(SYNCHRONIZE, FALSE, kProductExitEventName));
                return static_cast<bool>(exitEvent);
            },
            10000));
    }
    std::string Log() { return ReadFileBytes(logPath); }
    // The product sleeping, started with the creation flags and security given; held in started.
    // A null process when it could not start.
    PROCESS_INFORMATION StartSleeping(const std::wstring& product, DWORD flags, SECURITY_ATTRIBUTES* security) {
        std::wstring commandLine = L"\"" + product + L"\" --sleep";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessW(product.c_str(), &commandLine[0], security, nullptr, FALSE, flags, nullptr, nullptr,
                              &startup, &info))
            return PROCESS_INFORMATION{};
        started.emplace_back(info.hProcess);
        base::UniqueHandle thread(info.hThread);
        return info;
    }
    // The process is named by its image path, found running by it and ended by it.
    void ExpectNamedFoundAndEnded(const std::wstring& product, const PROCESS_INFORMATION& info) {
        wchar_t path[1024] = {};
        ASSERT_TRUE(GetProcessImagePath(info.dwProcessId, path, 1024));
        EXPECT_EQ(_wcsicmp(path, product.c_str()), 0) << base::WideToUtf8(path);
        EXPECT_TRUE(IsProcessRunning(product.c_str(), true));
        EXPECT_EQ(KillProcessByPath(product.c_str()), 0);
        EXPECT_EQ(ExitCode(info.hProcess), kKilled);
    }

    TempFolder folder{L"kill"};
    std::wstring install = folder.Path() + L"Vorlix Dynamic Wallpaper";  // a long name has a distinct 8.3 form
    std::wstring sibling = install + L"Tools";
    std::wstring outside = folder.Path() + L"Elsewhere";
    std::wstring logPath = folder.Path() + L"ziver_uninst.log";
    std::vector<base::UniqueHandle> started;
    base::UniqueHandle exitEvent;
};

TEST_F(ProcessKillTest, ProductThatObeysItsExitEventExitsByItselfAndTheRestIsEnded) {
    ::CreateDirectoryW(install.c_str(), nullptr);
    Place(install + L"\\vuzezira.exe");
    Place(install + L"\\web_helper.exe");
    Place(install + L"\\utils\\hputils.exe");
    Place(sibling + L"\\tool.exe");
    Place(outside + L"\\unrelated.exe");
    HANDLE product = Start(install + L"\\vuzezira.exe", L"--run");
    HANDLE helper = Start(install + L"\\web_helper.exe", L"--web-helper");
    HANDLE other = Start(install + L"\\utils\\hputils.exe", L"--sleep");
    HANDLE tool = Start(sibling + L"\\tool.exe", L"--sleep");
    HANDLE unrelated = Start(outside + L"\\unrelated.exe", L"--sleep");
    HoldExitEvent();

    DWORD start = ::GetTickCount();
    KillProcessesInInstallPath(install);
    DWORD elapsed = ::GetTickCount() - start;

    EXPECT_LT(elapsed, 10000u) << "the engine waited although the product exited";
    EXPECT_EQ(ExitCode(product), static_cast<int>(fixture::kProductExitCode));
    EXPECT_EQ(ExitCode(helper), static_cast<int>(fixture::kProductExitCode));
    EXPECT_EQ(ExitCode(other), kKilled);
    EXPECT_TRUE(StillRunning(tool)) << "a folder beside the installation directory is not below it";
    EXPECT_TRUE(StillRunning(unrelated));
    std::string log = Log();
    size_t enter = log.find("enter KillProcessesInInstallPath szTargetDir=" + base::WideToUtf8(install));
    std::wstring upperOther = install + L"\\UTILS\\HPUTILS.EXE";
    for (wchar_t& ch : upperOther) ch = static_cast<wchar_t>(towupper(ch));
    size_t kill = log.find("Kill process: " + base::WideToUtf8(upperOther));
    size_t end = log.find("end KillProcessesInInstallPath");
    ASSERT_NE(enter, std::string::npos) << log;
    ASSERT_NE(kill, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(enter, kill);
    EXPECT_LT(kill, end);
    EXPECT_EQ(log.find("TOOLS\\TOOL.EXE"), std::string::npos) << log;
}

// The one case that waits the full 30 s: the product never exits by itself. The wait's length is what
// is tested here, so the test build's cap of wait limits is lifted.
TEST_F(ProcessKillTest, ProductThatIgnoresItsExitEventIsEndedAfterTheWaitWithoutSpinning) {
    ScopedEnvironmentVariable realLimits(base::kTestWaitLimitVariable, nullptr);
    ::CreateDirectoryW(install.c_str(), nullptr);
    Place(install + L"\\vuzezira.exe");
    Place(install + L"\\web_helper.exe");
    HANDLE product = Start(install + L"\\vuzezira.exe", L"--ignore-exit-event");
    HANDLE helper = Start(install + L"\\web_helper.exe", L"--web-helper");
    HoldExitEvent();

    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    ASSERT_TRUE(::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernelBefore, &userBefore));
    DWORD start = ::GetTickCount();
    KillProcessesInInstallPath(install);
    DWORD elapsed = ::GetTickCount() - start;
    ASSERT_TRUE(::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernelAfter, &userAfter));

    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    double cpuMs =
        static_cast<double>(ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore)) / 10000.0;
    std::printf("waited %lu ms, used %.0f ms of processor time\n", elapsed, cpuMs);
    EXPECT_GE(elapsed, kProductExitWaitMs);
    EXPECT_LT(elapsed, kProductExitWaitMs + 10000);
    EXPECT_LT(cpuMs, elapsed / 10.0) << "the wait spins";
    EXPECT_EQ(ExitCode(product), kKilled);
    EXPECT_EQ(ExitCode(helper), static_cast<int>(fixture::kProductExitCode));

    size_t runningLines = CountOf(Log(), " is running");
    EXPECT_GE(runningLines, 25u);
    EXPECT_LE(runningLines, elapsed / 1000 + 2) << "more than one line a second";
}

TEST_F(ProcessKillTest, HostsOfTheHookLibraryAreEndedWithTheirOwnCode) {
    std::wstring library = install + L"\\Utils\\VorlixHp.dll";
    Place(library, kLibrary);
    Place(outside + L"\\wphost.exe");
    Place(outside + L"\\other host.exe");
    Place(sibling + L"\\tool.exe");
    HANDLE host = Start(outside + L"\\wphost.exe", L"--load \"" + library + L"\"");
    HANDLE shortHost = Start(outside + L"\\other host.exe", L"--load \"" + ShortForm(library) + L"\"");
    HANDLE tool = Start(sibling + L"\\tool.exe", L"--sleep");
    ASSERT_NE(ShortForm(library), library) << "no 8.3 form to test with";
    ::Sleep(1000);  // the hosts load the library
    ASSERT_TRUE(StillRunning(host));
    ASSERT_TRUE(StillRunning(shortHost));
    ASSERT_TRUE(ProcessHasModule(::GetProcessId(host), library.c_str()));
    EXPECT_FALSE(ProcessHasModule(::GetProcessId(tool), library.c_str()));

    KillHookDllHosts(install);

    EXPECT_EQ(ExitCode(host), kHookHostKilled);
    EXPECT_EQ(ExitCode(shortHost), kHookHostKilled);
    EXPECT_TRUE(StillRunning(tool));
}

// The kernel names a process from its creation on; its module list (what a 32-bit process cannot
// read of a 64-bit one) is empty until the process has run its loader.
TEST_F(ProcessKillTest, AProcessThatHasNotRunYetIsNamedFoundAndEnded) {
    std::wstring product = install + L"\\vuzezira.exe";
    Place(product);
    PROCESS_INFORMATION info = StartSleeping(product, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(info.hProcess);
    ExpectNamedFoundAndEnded(product, info);
}

// A process whose security lets others only ask its name (and end it): no module read is allowed.
TEST_F(ProcessKillTest, AProcessOpenOnlyToTheLimitedQueryIsNamedFoundAndEnded) {
    std::wstring product = install + L"\\vuzezira.exe";
    Place(product);
    PSECURITY_DESCRIPTOR raw = nullptr;
    // Everyone: PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, nothing else.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x101001;;;WD)", SDDL_REVISION_1, &raw,
                                                                       nullptr));
    base::UniqueLocalMem descriptor(raw);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), raw, FALSE};
    PROCESS_INFORMATION info = StartSleeping(product, 0, &attributes);
    ASSERT_TRUE(info.hProcess);
    base::UniqueHandle reader(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, info.dwProcessId));
    ASSERT_FALSE(reader) << "the process's security grants module reads";
    ExpectNamedFoundAndEnded(product, info);
}

// Whether a process is looked at for the hook library, for each bitness of the uninstaller, the
// process and the library; the test build meets only the 64-bit rows.
TEST(HookHostCheck, ByBitness) {
    const struct {
        bool selfIs32Bit, targetIs32Bit;
        ImageBits library;
        HookHostCheck expected;
    } cases[] = {
        {true, true, ImageBits::k32, HookHostCheck::kListModules},   // the shipping build, a 32-bit host
        {true, false, ImageBits::k32, HookHostCheck::kCannotHold},   // a 64-bit process, a 32-bit library
        {true, false, ImageBits::k64, HookHostCheck::kBeyondReach},  // its modules are out of our sight
        {true, false, ImageBits::kUnknown, HookHostCheck::kBeyondReach},
        {true, true, ImageBits::k64, HookHostCheck::kCannotHold},
        {true, true, ImageBits::kUnknown, HookHostCheck::kListModules},
        {false, false, ImageBits::k64, HookHostCheck::kListModules},  // the test build
        {false, true, ImageBits::k32, HookHostCheck::kListModules},   // a 64-bit caller lists WoW64 modules
        {false, true, ImageBits::k64, HookHostCheck::kCannotHold},
        {false, false, ImageBits::k32, HookHostCheck::kCannotHold},
        {false, false, ImageBits::kUnknown, HookHostCheck::kListModules},
        {false, true, ImageBits::kUnknown, HookHostCheck::kListModules},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideHookHostCheck(c.selfIs32Bit, c.targetIs32Bit, c.library), c.expected)
            << c.selfIs32Bit << c.targetIs32Bit << static_cast<int>(c.library);
}

// The image's pointer size from its header: the two builds' own files and files that are no image.
TEST(HookHostCheck, ImageBitsOfFiles) {
    TempFolder folder{L"bits"};
    std::wstring notAnImage = folder.Path() + L"text.dll", truncated = folder.Path() + L"short.dll";
    WriteFileBytes(notAnImage, std::string(512, 'x'));
    std::string header = ReadFileBytes(FIXTURE_OUT_DIR L"7z.dll").substr(0, 0x40);  // the DOS header alone
    WriteFileBytes(truncated, header);
    const struct {
        std::wstring path;
        ImageBits expected;
    } cases[] = {
        {SHIPPING_OUT_DIR L"7z.dll", ImageBits::k32},
        {SHIPPING_OUT_DIR L"Uninstall.exe", ImageBits::k32},
        {FIXTURE_OUT_DIR L"7z.dll", ImageBits::k64},
        {FIXTURE_OUT_DIR L"Uninstall.exe", ImageBits::k64},
        {notAnImage, ImageBits::kUnknown},
        {truncated, ImageBits::kUnknown},
        {folder.Path() + L"missing.dll", ImageBits::kUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadImageBits(c.path.c_str()), c.expected) << base::WideToUtf8(c.path);
}

TEST_F(ProcessKillTest, PathsMatchInTheirShortAndLowerCaseSpellings) {
    ::CreateDirectoryW(install.c_str(), nullptr);
    Place(install + L"\\vuzezira.exe");
    Place(install + L"\\web_helper.exe");
    std::wstring product = install + L"\\vuzezira.exe", helper = install + L"\\web_helper.exe";
    ASSERT_NE(ShortForm(product), product);
    HANDLE shortProduct = Start(ShortForm(product), L"--sleep");
    HANDLE lowerHelper = Start(Lower(helper), L"--sleep");
    ::Sleep(300);

    wchar_t path[1024] = {};
    ASSERT_TRUE(GetProcessImagePath(::GetProcessId(shortProduct), path, 1024));
    EXPECT_EQ(_wcsicmp(path, product.c_str()), 0) << base::WideToUtf8(path);
    EXPECT_FALSE(GetProcessImagePath(::GetProcessId(shortProduct), path, 99));
    EXPECT_FALSE(GetProcessImagePath(::GetProcessId(shortProduct), nullptr, 1024));

    EXPECT_TRUE(IsProcessRunning(product.c_str(), true));
    EXPECT_TRUE(IsProcessRunning(helper.c_str(), true));
    EXPECT_TRUE(IsProcessRunning(L"WEB_HELPER.EXE", false));
    EXPECT_FALSE(IsProcessRunning(L"web_helper", false));
    EXPECT_FALSE(IsProcessRunning(nullptr, true));
    EXPECT_FALSE(IsProcessRunning((install + L"\\missing.exe").c_str(), true));

    std::wstring upperHelper = helper;
    for (wchar_t& ch : upperHelper) ch = static_cast<wchar_t>(towupper(ch));
    EXPECT_EQ(KillProcessByPath(upperHelper.c_str()), 0);
    EXPECT_EQ(ExitCode(lowerHelper), kKilled);
    EXPECT_EQ(KillProcessByPath(Lower(product).c_str()), 0);
    EXPECT_EQ(ExitCode(shortProduct), kKilled);
}

// Prefixes at the length limit, in a folder of four characters on the test drive.
TEST_F(ProcessKillTest, PrefixLengthsAndTheSeparatorRule) {
    const std::wstring root = L"C:\\v", neighbour = L"C:\\vq";  // "C:\v" is exactly 4 characters
    struct RemoveFolders {
        std::vector<std::wstring> folders;
        ~RemoveFolders() {
            for (const std::wstring& dir : folders) {
                ::DeleteFileW((dir + L"\\tool.exe").c_str());
                ::RemoveDirectoryW(dir.c_str());
            }
        }
    } removeFolders{{root, neighbour}};
    Place(root + L"\\tool.exe");
    Place(neighbour + L"\\tool.exe");
    HANDLE below = Start(root + L"\\tool.exe", L"--sleep");
    HANDLE beside = Start(neighbour + L"\\tool.exe", L"--sleep");
    ::Sleep(300);

    struct Case {
        const wchar_t* prefix;
        int expectedCount;  // -1: refused before counting
    } cases[] = {{nullptr, -1}, {L"", -1}, {L"C:", -1}, {L"C:\\", -1}};
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(KillMultiProcesses(c.prefix, &count), 0);
        EXPECT_EQ(count, c.expectedCount) << (c.prefix ? base::WideToUtf8(c.prefix) : "null");
    }
    std::wstring tooLong(261, L'x');
    int count = -1;
    KillMultiProcesses(tooLong.c_str(), &count);
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(StillRunning(below));
    EXPECT_TRUE(StillRunning(beside));
    EXPECT_EQ(Log().find("end KillMultiProcesses"), std::string::npos);

    count = -1;
    EXPECT_EQ(KillMultiProcesses(root.c_str(), &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ExitCode(below), kKilled);
    EXPECT_TRUE(StillRunning(beside)) << "C:\\vq is not below C:\\v";

    // With its separator written, the prefix is still the folder and nothing more.
    below = Start(root + L"\\tool.exe", L"--sleep");
    ::Sleep(300);
    count = -1;
    KillMultiProcesses((root + L"\\").c_str(), &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ExitCode(below), kKilled);
    EXPECT_TRUE(StillRunning(beside));

    // An installation directory of 4 characters: the step ends after its first line.
    below = Start(root + L"\\tool.exe", L"--sleep");
    ::Sleep(300);
    std::string before = Log();
    KillProcessesInInstallPath(root);
    std::string added = Log().substr(before.size());
    EXPECT_NE(added.find("enter KillProcessesInInstallPath szTargetDir=C:\\v"), std::string::npos) << added;
    EXPECT_EQ(added.find("KillMultiProcesses"), std::string::npos) << added;
    EXPECT_EQ(added.find("end KillProcessesInInstallPath"), std::string::npos) << added;
    EXPECT_TRUE(StillRunning(below));
    EndStarted();  // before the folders go
}

// A dangerous directory is never a prefix to end processes by: the system's own keep running.
TEST_F(ProcessKillTest, DangerousDirectoryIsRefusedAsPrefix) {
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_FALSE(fixture::RunningProcessesBelow({windows}, L"").empty()) << "no system process to spare";
    int count = -1;
    KillMultiProcesses(windows, &count);
    EXPECT_EQ(count, 0);
    std::string log = Log();
    EXPECT_NE(log.find("KillMultiProcesses: " + base::WideToUtf8(windows) + " is "), std::string::npos) << log;
    EXPECT_EQ(log.find("Kill process:"), std::string::npos) << log;
    EXPECT_FALSE(fixture::RunningProcessesBelow({windows}, L"").empty());

    std::string before = Log();
    KillProcessesInInstallPath(windows);
    std::string added = Log().substr(before.size());
    EXPECT_NE(added.find("KillProcessesInInstallPath: " + base::WideToUtf8(windows) + " is "), std::string::npos)
        << added;
    EXPECT_EQ(added.find("Kill process:"), std::string::npos) << added;
    EXPECT_NE(added.find("end KillProcessesInInstallPath"), std::string::npos) << added;
}

// More processes than any fixed list would hold: the one below the directory, started last, is
// still found.
TEST_F(ProcessKillTest, EveryProcessIsExaminedHoweverManyRun) {
    auto processCount = [] {
        std::vector<DWORD> ids(4096);
        DWORD bytes = 0;
        return ::EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)
                   ? bytes / sizeof(DWORD)
                   : 0;
    };
    Place(outside + L"\\sleeper.exe");
    for (int i = 0; i < 35 && processCount() <= 33; ++i) Start(outside + L"\\sleeper.exe", L"--sleep");
    ASSERT_GT(processCount(), 33u);  // twice past the first guess of 16
    Place(install + L"\\last.exe");
    HANDLE last = Start(install + L"\\last.exe", L"--sleep");
    ::Sleep(300);
    int count = -1;
    KillMultiProcesses(install.c_str(), &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ExitCode(last), kKilled);
}

// The uninstaller started from the installation directory by a parent that lies there too.
TEST_F(ProcessKillTest, SparesItselfAndItsParent) {
    Place(install + L"\\probe.exe", FIXTURE_TEST_DIR L"kill-probe.exe");
    Place(install + L"\\helper.exe");
    HANDLE helper = Start(install + L"\\helper.exe", L"--sleep");
    ::Sleep(300);
    HANDLE probe = Start(install + L"\\probe.exe", L"--spawn \"" + install + L"\"");
    EXPECT_EQ(WaitForExitCode(probe, 60000), 101) << "100 + one process ended; 0 means the probe was ended";
    EXPECT_EQ(ExitCode(helper), kKilled);
}

// The uninstaller and its parent both with the hook library loaded (a shell extension would do it).
TEST_F(ProcessKillTest, HookLibraryHostsSpareItselfAndItsParent) {
    std::wstring library = install + L"\\Utils\\VorlixHp.dll";
    Place(library, kLibrary);
    Place(outside + L"\\probe.exe", FIXTURE_TEST_DIR L"kill-probe.exe");
    Place(outside + L"\\wphost.exe");
    HANDLE host = Start(outside + L"\\wphost.exe", L"--load \"" + library + L"\"");
    ::Sleep(1000);  // the host loads the library
    ASSERT_TRUE(ProcessHasModule(::GetProcessId(host), library.c_str()));
    HANDLE probe = Start(outside + L"\\probe.exe", L"--host-spawn \"" + install + L"\"");
    EXPECT_EQ(WaitForExitCode(probe, 60000), 100) << "0xFFFFFFFF means the probe or its child was ended";
    EXPECT_EQ(ExitCode(host), kHookHostKilled);
}

}  // namespace
