// Self-relocation (stage 1), the launch check of the relocated copy and stage 2's failure table.
// The in-process tests call PrepareTempCopy with a signed stand-in as the product's uninstaller;
// the others run Uninstall.exe with a temporary directory of their own and observe its log, its
// folders and the statistics events a loopback server receives. They share the machine-wide mutex
// and the product's App Paths entry, so CTest runs them one at a time.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "app/runmode/CommandParser.h"
#include "app/runmode/InstanceMutex.h"
#include "app/Relocation.h"
#include "base/Owners.h"
#include "base/ProcessTime.h"
#include "base/RegistryKey.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "base/TempFolders.h"
#include "base/testsupport/TestSupport.h"
#include "config/ResourceUnpack.h"
#include "report/net/tests/LoopbackServer.h"

using namespace testing_support;

namespace {

const std::wstring kOut = UNINST_OUT_PATH;
const std::wstring kUnsignedUninstall = UNINSTALL_UNSIGNED_PATH;
constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe";
constexpr wchar_t kInitFailGuid[] = L"{720260B5-154E-483f-A485-0B46C3D6C50D}";
constexpr DWORD kRunMs = 60000;

// The product's App Paths "path" value (32-bit view) for the scope of the owner; the earlier
// state comes back at the end.
class AppPathsValue {
public:
    AppPathsValue() { had_ = Read(old_); }
    ~AppPathsValue() {
        if (had_)
            Set(old_);
        else
            Delete();
    }
    static bool Read(std::wstring& value) {
        base::CRegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kAppPathsKey, KEY_QUERY_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS)
            return false;
        wchar_t buffer[1024] = {};
        DWORD size = sizeof(buffer) - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegQueryValueExW(key.Get(), L"path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        value = buffer;
        return true;
    }
    static void Set(const std::wstring& value) {
        base::CRegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kAppPathsKey, KEY_SET_VALUE | KEY_WOW64_32KEY), ERROR_SUCCESS);
        ASSERT_EQ(
            key.SetValue(L"path", REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
    }
    static void Delete() {
        base::CRegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kAppPathsKey, KEY_SET_VALUE | KEY_WOW64_32KEY) == ERROR_SUCCESS)
            key.DeleteValue(L"path");
    }

private:
    bool had_ = false;
    std::wstring old_;
};

void CopyOrFail(const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE)) << base::WideToUtf8(from) << " " << ::GetLastError();
}

std::wstring NoSlash(const std::wstring& path) { return path.substr(0, path.size() - 1); }

// "{GUID}.tmp" folders directly in a folder, by name.
std::set<std::wstring> CopyFolders(const std::wstring& temp) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW((temp + L"{*}.tmp").c_str(), &data));
    if (!find) return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.insert(data.cFileName);
    } while (::FindNextFileW(find.Get(), &data));
    return names;
}

// The log's lines without their time stamps; the header is checked and left out.
std::vector<std::string> LogLines(const std::wstring& temp) {
    std::string bytes = ReadFileBytes(temp + kLogFileName);
    std::vector<std::string> lines;
    static const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)\r$)");
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, kLine)) lines.push_back(match[1]);
        start = end + 1;
    }
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Whether the log shows a copy that ran as Uninstall.exe in a "{GUID}.tmp" folder directly in temp
// and cleared that folder at its end (its running executable moved into a holding folder).
testing::AssertionResult RanAsClearedCopy(const std::vector<std::string>& lines, const std::wstring& temp) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    std::smatch cut;
    if (!std::regex_search(joined, cut, std::regex(R"((?:^|\n)cut (.+)\\Uninstall\.exe to .+ success\n)")))
        return testing::AssertionFailure() << "no copy moved its executable aside:\n" << joined;
    std::string folder = cut[1], tempText = base::WideToUtf8(temp);
    if (folder.compare(0, tempText.size(), tempText) != 0 ||
        !std::regex_match(folder.substr(tempText.size()), std::regex(R"(\{[0-9A-Fa-f-]{36}\}\.tmp)")))
        return testing::AssertionFailure() << folder << " is no copy folder of " << tempText;
    if (!CopyFolders(temp).empty()) return testing::AssertionFailure() << "the copy's folder stays";
    return testing::AssertionSuccess();
}

// Lines a copy writes while it clears its own folder: each names that folder, or the holding
// folder in the system's temporary folder that took what it held.
std::vector<std::string> OtherThanClearing(const std::vector<std::string>& lines, const std::wstring& copy) {
    wchar_t windows[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    std::string folder = base::WideToUtf8(copy.substr(0, copy.size() - 1));
    std::string holding = base::WideToUtf8(std::wstring(windows) + L"\\Temp\\{");
    std::vector<std::string> others;
    for (const std::string& line : lines)
        if (line.find(folder) == std::string::npos && line.find(holding) == std::string::npos) others.push_back(line);
    return others;
}

std::string Action(const RecordedRequest& request) {
    static const std::regex kAction("(?:^|&)action=([^&]*)");
    std::smatch match;
    return std::regex_search(request.query, match, kAction) ? match[1].str() : std::string();
}

const RecordedRequest* FindEvent(const std::vector<RecordedRequest>& requests, const std::string& action) {
    for (const RecordedRequest& request : requests)
        if (Action(request) == action) return &request;
    return nullptr;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The relocated copy a given process started, opened for waiting; empty when none. Process ids are
// reused: a process older than the parent names an ended parent of the same id. Only a program
// named as the copy counts: the first window of a Wine session starts the desktop process
// (explorer.exe) as a child of whoever made it.
base::UniqueHandle ChildOf(HANDLE parent) {
    const DWORD parentId = ::GetProcessId(parent);
    base::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID != parentId || _wcsicmp(entry.szExeFile, L"Uninstall.exe") != 0) continue;
        base::UniqueHandle child(
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (child && base::ProcessCreationTime(child.Get()) >= base::ProcessCreationTime(parent)) return child;
    }
    return base::UniqueHandle();
}

// The Windows version as the kernel reports it, "major.minor".
std::string KernelVersion() {
    using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    auto get = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetNtVersionNumbers")));
    if (!get) return std::string();
    DWORD major = 0, minor = 0, build = 0;
    get(&major, &minor, &build);
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string OwnPath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return base::WideToUtf8(path);
}

// A product installation in a folder of its own, registered in App Paths, a loopback statistics
// server, and a temporary directory for the runs.
class Relocation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.IsListening());
        ::CreateDirectoryW(temp.c_str(), nullptr);
        ::CreateDirectoryW((install.Path() + L"Utils").c_str(), nullptr);
        MakeFile(install.Path() + kMainProgramFile, "MZ the product");
        CopyOrFail(kOut + L"Netlark.dll", install.Path() + L"Utils\\Netlark.dll");
        // Not signed: stage 2 stops at its pre-init check instead of uninstalling anything.
        MakeFile(install.Path() + L"Utils\\7z.dll", "not the archive engine");
        AppPathsValue::Set(NoSlash(install.Path()));
    }

    // Runs stage 1 from the installation and waits for the copy it started, if any.
    int RunStage1(const std::wstring& program, const std::wstring& arguments) {
        base::UniqueHandle stage1 = StartProcess(program, arguments, temp);
        if (!stage1) return -2;
        int code = WaitForExitCode(stage1.Get(), kRunMs);
        if (base::UniqueHandle copy = ChildOf(stage1.Get())) copyExit = WaitForExitCode(copy.Get(), kRunMs);
        return code;
    }

    LoopbackServer server;
    ScopedTestServerVariable serverVariable{server.HostPort()};
    AppPathsValue appPaths;
    TempFolder install{L"install"};
    TempFolder runs{L"runs"};
    std::wstring temp = runs.Path() + L"temp\\";
    int copyExit = -3;
};

TEST_F(Relocation, SilentStage1RelocatesHandsTheMutexOverAndTheCopyRunsStage2) {
    struct Case {
        const wchar_t* uninstallerName;  // the product's uninstaller as installed
    };
    for (Case c : {Case{L"Uninstall.exe"}, Case{L"Riradize.exe"}}) {
        SCOPED_TRACE(base::WideToUtf8(c.uninstallerName));
        TempFolder caseTemp{L"case"};
        temp = caseTemp.Path();
        size_t before = server.Requests().size();
        ::DeleteFileW((install.Path() + L"Uninstall.exe").c_str());
        ::DeleteFileW((install.Path() + L"Riradize.exe").c_str());
        CopyOrFail(kOut + L"Uninstall.exe", install.Path() + c.uninstallerName);

        EXPECT_EQ(RunStage1(install.Path() + c.uninstallerName, L"/S"), 0);
        EXPECT_EQ(copyExit, 0) << "the copy was not found or did not end";

        // The copy ran as Uninstall.exe in a "{GUID}.tmp" folder of the temporary directory, and
        // cleared that folder at its end: its running executable went into a holding folder.
        std::vector<std::string> lines = LogLines(temp);
        EXPECT_TRUE(RanAsClearedCopy(lines, temp));

        // The copy met stage 1's mutex and was not refused, passed the launch check and went on
        // to its pre-init check, which the unsigned archive engine fails.
        EXPECT_TRUE(Contains(lines, "parent process path= " + OwnPath()));
        EXPECT_FALSE(Contains(lines, "illegal call"));
        EXPECT_FALSE(Contains(lines, "CheckSingleInstance failed, exit"));
        EXPECT_TRUE(Contains(lines, "pre init check failed, ret = 3"));

        ASSERT_TRUE(server.WaitForRequests(before + 3, 10000));
        std::vector<RecordedRequest> requests = server.Requests();
        requests.erase(requests.begin(), requests.begin() + before);
        const RecordedRequest* from = FindEvent(requests, "uninstall_from");
        ASSERT_NE(from, nullptr);
        EXPECT_TRUE(EndsWith(from->query, "&ex1=app_relocation_tests&ex2=" + KernelVersion())) << from->query;
        EXPECT_NE(FindEvent(requests, "uninstall_1"), nullptr);
        EXPECT_NE(FindEvent(requests, "unist_init_fail"), nullptr);
    }
}

// A third instance that tries the guard without a pause from the moment stage 1 holds it until the
// copy holds it: the mutex never lapses in between, so it never gets in and the copy is not refused.
TEST_F(Relocation, NoThirdInstanceSlipsInWhileStage1HandsOver) {
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");
    base::UniqueHandle stage1 = StartProcess(install.Path() + L"Uninstall.exe", L"/S", temp);
    ASSERT_TRUE(stage1);
    // From the moment stage 1 holds the mutex on, every try must be refused.
    bool held = false;
    for (int i = 0; i < 2000 && !held; ++i) {
        base::UniqueHandle probe(::OpenMutexW(SYNCHRONIZE, FALSE, kSingleInstanceMutex));
        held = probe.IsValid();
        if (!held) ::Sleep(5);
    }
    ASSERT_TRUE(held);
    std::atomic<bool> stop(false);
    std::atomic<int> tries(0), slipped(0);
    std::thread third([&] {
        while (!stop) {
            CInstanceMutex guard;
            if (guard.CheckSingleInstance()) {
                ++slipped;
                guard.ReleaseAll();
            }
            ++tries;
        }
    });
    // The copy holds the mutex from before this line until its tear-down, 3000 ms later.
    bool reached = false;
    for (int i = 0; i < 3000 && !reached; ++i, ::Sleep(20))
        reached = Contains(LogLines(temp), "pre init check failed, ret = 3");
    stop = true;
    third.join();
    ASSERT_TRUE(reached);
    base::UniqueHandle copy = ChildOf(stage1.Get());  // in its pause now
    ASSERT_TRUE(copy);
    EXPECT_EQ(WaitForExitCode(stage1.Get(), kRunMs), 0);
    EXPECT_EQ(WaitForExitCode(copy.Get(), kRunMs), 0);
    EXPECT_GT(tries.load(), 100) << "the third instance hardly tried";
    EXPECT_EQ(slipped.load(), 0);
    EXPECT_FALSE(Contains(LogLines(temp), "CheckSingleInstance failed, exit"));
}

// A temporary directory reached through a directory link (as a moved profile's junction is; laid
// out by make-link-fixture inside the user's profile, where the log stays with it): the copy is made
// there, started and runs, and clears its folder.
TEST_F(Relocation, ATemporaryDirectoryReachedThroughALinkStillTakesTheCopy) {
    wchar_t profile[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)));
    const std::wstring alias = std::wstring(profile) + L"\\uninst-link-fixture\\alias\\";
    ASSERT_NE(::GetFileAttributesW((alias + L"via").c_str()), INVALID_FILE_ATTRIBUTES) << "the link fixture is missing";
    temp = alias + L"via\\temp\\relocation\\";
    ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");

    EXPECT_EQ(RunStage1(install.Path() + L"Uninstall.exe", L"/S"), 0);
    EXPECT_EQ(copyExit, 0) << "the copy was not found or did not end";
    std::vector<std::string> lines = LogLines(temp);
    // The copy names its folder where it really is.
    EXPECT_TRUE(RanAsClearedCopy(lines, alias + L"real\\temp\\relocation\\"));
    EXPECT_TRUE(Contains(lines, "pre init check failed, ret = 3"));
    RemoveTree(temp);
}

// A user renames what the elevated program makes in their temporary directory, as soon as it
// appears, to put a folder of their own in its place (with another signed program as the copy).
// Renames the "{GUID}.tmp" folders in temp, over and over until stop; a folder that still held
// something when it went counts as taken (an empty one, let go for its removal, harms nothing).
class FolderSnatcher {
public:
    explicit FolderSnatcher(std::wstring temp) : temp_(std::move(temp)), thread_([this] { Run(); }) {}
    ~FolderSnatcher() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const std::wstring& away : moved_) RemoveTree(away);
        moved_.clear();
    }
    int tries = 0;
    std::vector<std::string> taken;  // folders renamed away with their content

private:
    void Run() {
        for (unsigned n = 0; !stop_; ++n) {
            for (const std::wstring& name : CopyFolders(temp_)) {
                std::wstring away = temp_ + L"away-" + std::to_wstring(n) + L"-" + std::to_wstring(moved_.size());
                ++tries;
                if (!::MoveFileW((temp_ + name).c_str(), away.c_str())) continue;
                moved_.push_back(away);
                if (!IsEmptyFolder(away)) taken.push_back(base::WideToUtf8(name));
            }
        }
    }

    std::wstring temp_;
    std::atomic<bool> stop_{false};
    std::vector<std::wstring> moved_;
    std::thread thread_;
};

// The copy's folder is held from its making (by stage 1) to its removal (by the copy, which takes
// the hold over before stage 1 lets go): it cannot be renamed away at any moment it holds anything.
TEST_F(Relocation, TheCopyFolderCannotBeRenamedAwayFromItsMakingToItsRemoval) {
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");
    FolderSnatcher snatcher(temp);
    EXPECT_EQ(RunStage1(install.Path() + L"Uninstall.exe", L"/S"), 0);
    snatcher.Stop();
    EXPECT_EQ(copyExit, 0) << "the copy was not found or did not end";
    EXPECT_GT(snatcher.tries, 0) << "no folder was ever tried";
    EXPECT_TRUE(snatcher.taken.empty()) << "renamed away with its content: " << snatcher.taken.front();
    std::vector<std::string> lines = LogLines(temp);
    EXPECT_TRUE(RanAsClearedCopy(lines, temp));
    EXPECT_TRUE(Contains(lines, "pre init check failed, ret = 3"));
}

TEST_F(Relocation, MissingAppPathsValueIsRecreatedFromTheMainProgramBesideTheUninstaller) {
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");
    AppPathsValue::Delete();
    EXPECT_EQ(RunStage1(install.Path() + L"Uninstall.exe", L"/S"), 0);
    std::wstring value;
    ASSERT_TRUE(AppPathsValue::Read(value));
    EXPECT_EQ(value, NoSlash(install.Path()));
    EXPECT_TRUE(RanAsClearedCopy(LogLines(temp), temp));
    EXPECT_TRUE(Contains(LogLines(temp), "pre init check failed, ret = 3"));
}

TEST_F(Relocation, WithoutValueAndMainProgramNothingIsCopiedAndNothingReported) {
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");
    AppPathsValue::Delete();
    ASSERT_TRUE(::DeleteFileW((install.Path() + kMainProgramFile).c_str()));
    EXPECT_EQ(RunStage1(install.Path() + L"Uninstall.exe", L"/S"), 0);
    EXPECT_EQ(copyExit, -3) << "a copy was started";
    EXPECT_TRUE(CopyFolders(temp).empty());
    std::wstring value;
    EXPECT_FALSE(AppPathsValue::Read(value));
    // The damaged-installation box is suppressed; the log says why the run ended.
    EXPECT_TRUE(Contains(LogLines(temp),
                         "no installation directory registered and no vuzezira.exe beside the uninstaller, exit"))
        << ReadFileBytes(temp + kLogFileName);
    ::Sleep(500);
    EXPECT_TRUE(server.Requests().empty());
}

// Without Utils\7z.dll stage 1 cannot make the copy: the run still leaves its log, which says why.
TEST_F(Relocation, MissingArchiveEngineEndsTheRunWithALogThatSaysWhy) {
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");
    ASSERT_TRUE(::DeleteFileW((install.Path() + L"Utils\\7z.dll").c_str()));
    EXPECT_EQ(RunStage1(install.Path() + L"Uninstall.exe", L"/S"), 0);
    EXPECT_EQ(copyExit, -3) << "a copy was started";
    ASSERT_TRUE(FileExists(temp + kLogFileName)) << "no log";
    std::string expected = base::WideToUtf8(install.Path()) +
                           "Utils\\7z.dll cannot be copied, error = 2: the uninstall cannot run without it, exit";
    EXPECT_TRUE(Contains(LogLines(temp), expected)) << ReadFileBytes(temp + kLogFileName);
}

// Stage 1 refuses to start an unsigned copy: the log says so, and the copy's folder goes again.
TEST_F(Relocation, UnsignedCopyIsNotStartedAndItsFolderGoes) {
    CopyOrFail(kUnsignedUninstall, install.Path() + L"Uninstall.exe");
    CopyOrFail(kOut + L"7z.dll", install.Path() + L"Utils\\7z.dll");
    EXPECT_EQ(RunStage1(install.Path() + L"Uninstall.exe", L"/S"), 0);
    EXPECT_EQ(copyExit, -3) << "a copy was started";
    std::vector<std::string> lines = LogLines(temp);
    std::string copyLine;
    for (const std::string& line : lines)
        if (line.find("check sign fail, not started") != std::string::npos) copyLine = line;
    EXPECT_TRUE(
        std::regex_search(copyLine, std::regex("file\\[.*\\\\\\{[0-9A-Fa-f-]{36}\\}\\.tmp\\\\Uninstall\\.exe\\]")))
        << ReadFileBytes(temp + kLogFileName);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("was not started, exit") != std::string::npos;
    })) << ReadFileBytes(temp + kLogFileName);
    EXPECT_TRUE(CopyFolders(temp).empty()) << "the refused copy's folder stays";
}

// The damaged-installation box of a shown run: its text, and "No" ends the run.
TEST_F(Relocation, InteractiveDamagedInstallationOffersToReinstall) {
    CopyOrFail(kOut + L"Uninstall.exe", install.Path() + L"Uninstall.exe");
    AppPathsValue::Delete();
    ASSERT_TRUE(::DeleteFileW((install.Path() + kMainProgramFile).c_str()));
    base::UniqueHandle run = StartProcess(install.Path() + L"Uninstall.exe", L"", temp);
    ASSERT_TRUE(run);
    HWND box = WaitForProcessDialog(::GetProcessId(run.Get()), 30000);
    ASSERT_NE(box, nullptr) << "no box appeared";
    wchar_t text[256] = {};
    ::GetWindowTextW(box, text, 255);
    EXPECT_STREQ(text, L"卸载程序已被破坏，请重新下载安装后再进行卸载");
    // A yes/no box: OK is not one of its buttons and leaves it open; No ends the run.
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(::WaitForSingleObject(run.Get(), 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(::IsWindowVisible(box));
    ::PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_EQ(WaitForExitCode(run.Get(), 30000), 0);
    EXPECT_TRUE(CopyFolders(temp).empty());
}

// PrepareTempCopy in this process, with a signed stand-in as the installed uninstaller: it writes
// the command line and ticket it was started with into probe.txt.
class PrepareTempCopyTest : public Relocation {
protected:
    void SetUp() override {
        Relocation::SetUp();
        CopyOrFail(kOut + L"relaunch-probe.exe", install.Path() + L"Uninstall.exe");
        CopyOrFail(kOut + L"7z.dll", install.Path() + L"Utils\\7z.dll");
        ::GetTempPathW(MAX_PATH, systemTemp);
        gBase = ::GetTickCount() * 2654435761u;
        gNext = 0;
        SetTempCopyGuidSource(&Sequence);
    }
    void TearDown() override {
        SetTempCopyGuidSource(nullptr);
        for (DWORD i = 0; i < 12; ++i) RemoveTree(Name(i));
        CCommandParser::Instance()->Parse(L"");
    }
    static GUID Sequence() {
        GUID guid = {gBase, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, static_cast<unsigned char>(gNext++)}};
        return guid;
    }
    std::wstring Name(DWORD index) {
        GUID guid = {gBase, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, static_cast<unsigned char>(index)}};
        return std::wstring(systemTemp) + FormatTempGuidName(guid);
    }
    BOOL Prepare(const wchar_t* commandLine) {
        CCommandParser::Instance()->Parse(commandLine);
        return PrepareTempCopy(commandLine);
    }
    std::string Probe(DWORD index) {
        std::wstring path = Name(index) + L"\\probe.txt";
        for (int i = 0; i < 200 && !FileExists(path); ++i) ::Sleep(50);
        return ReadFileBytes(path);
    }

    static DWORD gBase;
    static unsigned gNext;
    wchar_t systemTemp[MAX_PATH] = {};
};
DWORD PrepareTempCopyTest::gBase = 0;
unsigned PrepareTempCopyTest::gNext = 0;

TEST_F(PrepareTempCopyTest, CopysCommandLineIsTheOriginalWithReadyUninstallAndForSilentRunsTheTicket) {
    struct Case {
        const wchar_t* commandLine;
        const char* expected;  // before the ticket's bits, which only a silent run carries
        bool silent;
    };
    const Case cases[] = {
        {L"", "  /READYUNINSTALL", false},
        {L"/foo=Bar \"x  y\"", "/foo=Bar \"x  y\"  /READYUNINSTALL", false},
        {L"/S", "/S  /READYUNINSTALL  /TICKET=", true},
        {L" /z  /K=1", " /z  /K=1  /READYUNINSTALL  /TICKET=", true},
    };
    DWORD index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(Prepare(c.commandLine));
        std::string probe = Probe(index);
        size_t newline = probe.find('\n');
        ASSERT_NE(newline, std::string::npos) << probe;
        std::string line = probe.substr(0, newline), ticket = probe.substr(newline + 1);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(ticket, match, std::regex("(\\d+) ([0-9a-f]{32})"))) << ticket;
        EXPECT_EQ(match[1].str(), std::to_string(::GetCurrentProcessId()));
        EXPECT_EQ(line, std::string(c.expected) + (c.silent ? match[2].str() : std::string()));
        EXPECT_FALSE(FileExists(Name(index) + L"\\" + kRelaunchTicketFile));
        ++index;
    }
}

TEST_F(PrepareTempCopyTest, CopyTableInItsOrder) {
    MakeFile(install.Path() + L"product", "product data");
    MakeFile(install.Path() + L"Utils\\Fernwall.dll", "fernwall");
    ASSERT_TRUE(Prepare(L"/S"));
    Probe(0);
    std::wstring copy = Name(0) + L"\\";
    EXPECT_EQ(ReadFileBytes(copy + L"Uninstall.exe"), ReadFileBytes(kOut + L"relaunch-probe.exe"));
    EXPECT_EQ(ReadFileBytes(copy + L"product"), "product data");
    EXPECT_EQ(ReadFileBytes(copy + L"Netlark.dll"), ReadFileBytes(kOut + L"Netlark.dll"));
    EXPECT_EQ(ReadFileBytes(copy + L"7z.dll"), ReadFileBytes(kOut + L"7z.dll"));
    EXPECT_EQ(ReadFileBytes(copy + L"Utils\\Fernwall.dll"), "fernwall");
    if (IsProcessElevated() && !ExpectPrivateFolderDacl(Name(0)))
        std::printf("the copy folder's DACL is not kept here (see docs/wine-notes.md)\n");

    // Without the archive engine the relocation stops there: no start, and what was copied goes.
    ASSERT_TRUE(::DeleteFileW((install.Path() + L"Utils\\7z.dll").c_str()));
    EXPECT_FALSE(Prepare(L"/S"));
    EXPECT_FALSE(FileExists(Name(1))) << "the unused copy folder stays";
}

TEST_F(PrepareTempCopyTest, TakenNamesAreSkippedAndTheEleventhFails) {
    for (DWORD i = 0; i < 3; ++i) MakeFile(Name(i), "taken");
    ASSERT_TRUE(Prepare(L"/S"));
    EXPECT_NE(Probe(3), "");
    for (DWORD i = 0; i < 3; ++i) EXPECT_EQ(ReadFileBytes(Name(i)), "taken");

    for (DWORD i = 0; i < 12; ++i) RemoveTree(Name(i)), ::DeleteFileW(Name(i).c_str());
    gNext = 0;
    for (DWORD i = 0; i < 10; ++i) ASSERT_TRUE(::CreateDirectoryW(Name(i).c_str(), nullptr));
    EXPECT_FALSE(Prepare(L"/S"));
    EXPECT_FALSE(FileExists(Name(10)));
    for (DWORD i = 0; i < 10; ++i) EXPECT_FALSE(FileExists(Name(i) + L"\\Uninstall.exe"));
    for (DWORD i = 0; i < 3; ++i) ::DeleteFileW(Name(i).c_str());
}

// The relocated copy started by hand (this process as its parent), in a "{GUID}.tmp" folder of a
// temporary directory of its own.
class CopyRun : public Relocation {
protected:
    void SetUp() override {
        Relocation::SetUp();
        std::wstring name = FormatTempGuidName(GUID{::GetTickCount(), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}});
        copy = temp + name + L"\\";
        ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
        CopyOrFail(kOut + L"Uninstall.exe", copy + L"Uninstall.exe");
        CopyOrFail(kOut + L"7z.dll", copy + L"7z.dll");
        CopyOrFail(kOut + L"Netlark.dll", copy + L"Netlark.dll");
        bits = NewTicketBits();
        ASSERT_EQ(bits.size(), 32u);
    }
    bool Ticket(DWORD processId) { return WriteRelaunchTicket(copy, processId, bits, false); }
    int Run(const std::wstring& arguments) {
        return WaitForExitCode(StartProcess(copy + L"Uninstall.exe", arguments, temp).Get(), kRunMs);
    }
    std::wstring Silent() { return L"/S /READYUNINSTALL " + std::wstring(kRelaunchTicketSwitch) + L"=" + bits; }
    void ExpectOnlyIllegalCall() {
        std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
        std::regex expected("\r\r\n================== Start Log:" + stamp + " ==================\r\n" + stamp +
                            "illegal call\r\n");
        std::string bytes = ReadFileBytes(temp + kLogFileName);
        EXPECT_TRUE(std::regex_match(bytes, expected)) << bytes;
        ::DeleteFileW((temp + kLogFileName).c_str());
    }

    std::wstring copy;
    std::wstring bits;
};

TEST_F(CopyRun, ForgedOrReplayedTicketsAreRefusedAndBurnt) {
    struct Case {
        const char* what;
        bool writeTicket;
        DWORD ticketProcess;  // 0: this process
        std::wstring arguments;
    };
    const Case cases[] = {
        {"no argument", true, 0, L"/S /READYUNINSTALL"},
        {"wrong bits", true, 0, L"/S /READYUNINSTALL /TICKET=0123456789abcdef0123456789abcdef"},
        {"short bits", true, 0, L"/S /READYUNINSTALL /TICKET=" + bits.substr(0, 31)},
        {"not the parent's ticket", true, 4, Silent()},
        {"no ticket", false, 0, Silent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.writeTicket) {
            ASSERT_TRUE(Ticket(c.ticketProcess ? c.ticketProcess : ::GetCurrentProcessId()));
        }
        EXPECT_EQ(Run(c.arguments), 0);
        ExpectOnlyIllegalCall();
        EXPECT_FALSE(FileExists(copy + kRelaunchTicketFile)) << "the ticket is left for another try";
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CopyRun, ValidTicketServesOneRunOnly) {
    AppPathsValue::Delete();  // stage 2 then ends at once, without an event, and clears its folder
    ASSERT_TRUE(Ticket(::GetCurrentProcessId()));
    {
        // Held so that the folder stays for the second try: it cannot be moved aside.
        base::UniqueFile hold(::CreateFileW((copy + L"Uninstall.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold);
        EXPECT_EQ(Run(Silent()), 0);
    }
    std::vector<std::string> lines = LogLines(temp);
    EXPECT_FALSE(Contains(lines, "illegal call"));  // accepted
    EXPECT_TRUE(OtherThanClearing(lines, copy).empty()) << OtherThanClearing(lines, copy).front();
    EXPECT_FALSE(FileExists(copy + kRelaunchTicketFile));
    ::DeleteFileW((temp + kLogFileName).c_str());
    EXPECT_EQ(Run(Silent()), 0);
    ExpectOnlyIllegalCall();
}

TEST_F(CopyRun, TicketOutsideATemporaryCopyFolderIsRefused) {
    std::wstring elsewhere = temp + L"copy\\";
    ASSERT_TRUE(::CreateDirectoryW(elsewhere.c_str(), nullptr));
    CopyOrFail(kOut + L"Uninstall.exe", elsewhere + L"Uninstall.exe");
    ASSERT_TRUE(WriteRelaunchTicket(elsewhere, ::GetCurrentProcessId(), bits, false));
    EXPECT_EQ(WaitForExitCode(StartProcess(elsewhere + L"Uninstall.exe", Silent(), temp).Get(), kRunMs), 0);
    ExpectOnlyIllegalCall();
}

// Stage 2's failure table, row by row, with "/S" so that no box waits.
TEST_F(CopyRun, FailureTable) {
    struct Row {
        const char* what;
        std::wstring program;  // copied over the copy's Uninstall.exe; empty: the signed build
        bool archiveEngineSigned;
        bool registered;
        const char* line;   // null: no line at all
        const char* extra;  // null: no event at all
    };
    const Row rows[] = {
        {"installation directory missing", L"", true, false, nullptr, nullptr},
        {"unsigned uninstaller", kUnsignedUninstall, true, true, "pre init check failed, ret = 2", "PreInitCheck:2"},
        {"unsigned archive engine", L"", false, true, "pre init check failed, ret = 3", "PreInitCheck:3"},
        {"broken embedded configuration", kOut + L"uninstall-broken-config.exe", true, true, "init config failed, exit",
         "InitConfigFaile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ::CreateDirectoryW(copy.c_str(), nullptr);  // the row before cleared it
        CopyOrFail(kOut + L"Netlark.dll", copy + L"Netlark.dll");
        CopyOrFail(row.program.empty() ? kOut + L"Uninstall.exe" : row.program, copy + L"Uninstall.exe");
        if (row.archiveEngineSigned) {
            CopyOrFail(kOut + L"7z.dll", copy + L"7z.dll");
        } else {
            MakeFile(copy + L"7z.dll", "not the archive engine");
        }
        if (row.registered) {
            AppPathsValue::Set(NoSlash(install.Path()));
        } else {
            AppPathsValue::Delete();
        }
        ASSERT_TRUE(Ticket(::GetCurrentProcessId()));
        size_t before = server.Requests().size();
        DWORD start = ::GetTickCount();
        EXPECT_EQ(Run(Silent()), 0);
        DWORD elapsed = ::GetTickCount() - start;
        if (row.extra) server.WaitForRequests(before + 2, 5000);

        // However the copy ended, it cleared its folder: what it held waits for the restart elsewhere.
        EXPECT_FALSE(FileExists(copy)) << "the copy's folder stays";
        std::vector<std::string> lines = LogLines(temp);
        EXPECT_FALSE(Contains(lines, "illegal call"));
        if (row.line) {
            EXPECT_TRUE(Contains(lines, row.line));
        } else {
            EXPECT_TRUE(OtherThanClearing(lines, copy).empty()) << OtherThanClearing(lines, copy).front();
        }
        std::vector<RecordedRequest> requests = server.Requests();
        requests.erase(requests.begin(), requests.begin() + before);
        if (!row.extra) {
            EXPECT_TRUE(requests.empty());
        } else {
            EXPECT_GE(elapsed, 3000u) << "no pause for the event to leave";
            // Each event leaves on a thread of its own, so their order on the wire is not fixed.
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_NE(FindEvent(requests, "uninstall_1"), nullptr);
            const RecordedRequest* failure = FindEvent(requests, "unist_init_fail");
            ASSERT_NE(failure, nullptr);
            // The GUID's braces arrive escaped: the HTTP client escapes them on the wire.
            std::string guid = base::WideToUtf8(kInitFailGuid);
            std::string tail = "&%7B" + guid.substr(1, guid.size() - 2) + "%7D=" + row.extra;
            EXPECT_TRUE(EndsWith(failure->query, tail)) << failure->query;
        }
        ::DeleteFileW((temp + kLogFileName).c_str());
    }
}

}  // namespace
