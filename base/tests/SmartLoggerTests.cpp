#include "base/SmartLogger.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>

#include "base/Owners.h"
#include "base/Path.h"
#include "base/testsupport/TestEnvironment.h"
#include "base/testsupport/TestSupport.h"

using base::WideToUtf8;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

const std::string kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
const std::string kHeader = "\r\r\n================== Start Log:" + kStamp + " ==================\r\n";

// The whole file must be exactly this sequence: headers and lines (each given without its stamp).
void ExpectLog(const std::string& bytes, const std::vector<std::string>& parts) {
    std::string pattern;
    for (const std::string& part : parts) pattern += part == "HEADER" ? kHeader : kStamp + part + "\r\n";
    EXPECT_TRUE(std::regex_match(bytes, std::regex(pattern))) << "file bytes:\n" << bytes;
}

class SmartLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { _wsetlocale(LC_ALL, L"chs"); }
    TempFolder folder{L"log"};
    std::wstring logPath = folder.Path() + L"ziver_uninst.log";
};

TEST_F(SmartLoggerTest, OneHeaderPerProcessThenStampedLines) {
    {
        CSmartLogger first;
        first.SetLogFile(logPath.c_str());
        first.AppendLine(L"first line");
        EXPECT_EQ(first.Flush(), 1);
        first.AppendLine(L"second line\n");  // already ends in LF: no second line end
        first.AppendLine(L"mid\rcr");        // a CR inside the text is written as it is
        EXPECT_EQ(first.Flush(), 1);
    }
    CSmartLogger secondProcess;
    secondProcess.SetLogFile(logPath.c_str());
    secondProcess.AppendLine(L"after restart");
    EXPECT_EQ(secondProcess.Flush(), 1);
    ExpectLog(ReadFileBytes(logPath), {"HEADER", "first line", "second line", "mid\rcr", "HEADER", "after restart"});
}

TEST_F(SmartLoggerTest, LinesBeforeTheFileIsSetAreWrittenBelowTheHeader) {
    CSmartLogger logger;
    EXPECT_EQ(logger.AppendLine(L"early"), 1);
    EXPECT_EQ(logger.Flush(), 0);  // no path yet: kept
    EXPECT_EQ(logger.AppendLine(L"still early"), 2);
    ::Sleep(1100);  // so the late line's stamp differs
    logger.SetLogFile(logPath.c_str());
    logger.AppendLine(L"late");
    EXPECT_EQ(logger.Flush(), 1);
    std::string bytes = ReadFileBytes(logPath);
    ExpectLog(bytes, {"HEADER", "early", "still early", "late"});
    // The early lines keep the time they were logged at.
    size_t early = bytes.find("early");
    size_t late = bytes.find("late\r\n");
    EXPECT_LT(bytes.substr(early - 20, 19), bytes.substr(late - 20, 19));
}

TEST_F(SmartLoggerTest, MissingDirectoryIsCreatedWithItsParents) {
    std::wstring nested = folder.Path() + L"a\\b\\c\\ziver_uninst.log";
    CSmartLogger logger;
    logger.SetLogFile(nested.c_str());
    logger.AppendLine(L"created");
    EXPECT_EQ(logger.Flush(), 1);
    ExpectLog(ReadFileBytes(nested), {"HEADER", "created"});
}

TEST_F(SmartLoggerTest, FailedFlushLosesItsLinesAndKeepsTheHeaderPending) {
    // A file where the log's directory should be: the directory cannot be created.
    ASSERT_TRUE(WriteFileBytes(folder.Path() + L"blocker", "x"));
    std::wstring blocked = folder.Path() + L"blocker\\ziver_uninst.log";
    CSmartLogger logger;
    logger.SetLogFile(blocked.c_str());
    logger.AppendLine(L"lost");
    EXPECT_EQ(logger.Flush(), 0);
    EXPECT_EQ(logger.AppendLine(L"next"), 1);  // the lost line is no longer pending

    logger.SetLogFile(logPath.c_str());
    EXPECT_EQ(logger.Flush(), 1);
    ExpectLog(ReadFileBytes(logPath), {"HEADER", "next"});
}

TEST_F(SmartLoggerTest, ChineseTextIsWrittenInCodePage936) {
    CSmartLogger logger;
    logger.SetLogFile(logPath.c_str());
    logger.AppendLine(L"卸载 ok");
    logger.AppendLine(L"emoji \U0001F600 end");  // outside code page 936
    logger.Flush();
    ExpectLog(ReadFileBytes(logPath), {"HEADER", "\xD0\xB6\xD4\xD8 ok", "emoji \\?\\? end"});
}

TEST_F(SmartLoggerTest, WriteLogKeeps511CharactersAndDrops512) {
    Logger().SetLogFile(logPath.c_str());
    std::wstring fits(511, L'a'), tooLong(512, L'b'), formattedTooLong(509, L'c');
    WriteLog(L"%s", fits.c_str());
    WriteLog(L"%s", tooLong.c_str());
    WriteLog(L"%s%d", formattedTooLong.c_str(), 123);  // 512 only after formatting
    WriteLog(L"path %s n=%d", L"C:\\%TEMP%\\x", 7);    // a percent sign in an argument is kept
    std::string bytes = ReadFileBytes(logPath);
    EXPECT_NE(bytes.find(" " + std::string(511, 'a') + "\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find('b'), std::string::npos);
    EXPECT_EQ(bytes.find('c'), std::string::npos);
    EXPECT_NE(bytes.find(" path C:\\%TEMP%\\x n=7\r\n"), std::string::npos);
}

TEST_F(SmartLoggerTest, LogOfExactly1GiBIsKeptAndOneByteMoreIsDeleted) {
    const std::pair<long long, bool> cases[] = {{1ll << 30, true}, {(1ll << 30) + 1, false}, {0, true}};
    for (const auto& [size, kept] : cases) {
        SCOPED_TRACE(size);
        {
            base::UniqueFile file(::CreateFileW(logPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(file);
            DWORD returned = 0;  // sparse, so the test does not write a gigabyte
            ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
            LARGE_INTEGER end;
            end.QuadPart = size;
            ASSERT_TRUE(::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
            ASSERT_TRUE(::SetEndOfFile(file.Get()));
        }
        CSmartLogger logger;
        logger.SetLogFile(logPath.c_str());
        EXPECT_EQ(FileExists(logPath), kept);
    }
}

TEST_F(SmartLoggerTest, LogThatCannotBeOpenedExclusivelyIsKept) {
    ASSERT_TRUE(WriteFileBytes(logPath, "held"));
    base::UniqueFile holder(::CreateFileW(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    CSmartLogger logger;
    logger.SetLogFile(logPath.c_str());
    holder.Reset();
    EXPECT_EQ(ReadFileBytes(logPath), "held");
}

// A log that is another name of someone's file (a hard link made in the user's temporary folder)
// is not written through; the lines go to the first fallback name, the file stays as it was.
TEST_F(SmartLoggerTest, LogThatIsAnotherNameOfAFileIsNotWrittenThrough) {
    std::wstring other = folder.Path() + L"someone.ini";
    ASSERT_TRUE(WriteFileBytes(other, "[someone]\r\nkeep=1\r\n"));
    ASSERT_TRUE(::CreateHardLinkW(logPath.c_str(), other.c_str(), nullptr));
    CSmartLogger logger;
    logger.SetLogFile(logPath.c_str());
    logger.AppendLine(L"a line");
    EXPECT_EQ(logger.Flush(), 1);
    EXPECT_EQ(ReadFileBytes(other), "[someone]\r\nkeep=1\r\n");
    std::string fallback = ReadFileBytes(folder.Path() + L"ziver_uninst.1.log");
    EXPECT_NE(fallback.find("the log " + WideToUtf8(logPath) + " is another name of a file: this process logs to " +
                            WideToUtf8(folder.Path()) + "ziver_uninst.1.log\r\n"),
              std::string::npos)
        << fallback;
    EXPECT_NE(fallback.find(" a line\r\n"), std::string::npos) << fallback;

    // Once it is a file of its own again, the next open of the log takes its own name.
    ASSERT_TRUE(::DeleteFileW(logPath.c_str()));
    logger.CloseFile();
    logger.AppendLine(L"next line");
    EXPECT_EQ(logger.Flush(), 1);
    ExpectLog(ReadFileBytes(logPath), {"next line"});
}

TEST_F(SmartLoggerTest, LineIsInTheFileWhileAReaderHoldsItOpen) {
    // The reader comes first, as a viewer opened on an earlier run's log would.
    ASSERT_TRUE(WriteFileBytes(logPath, ""));
    base::UniqueFile reader(::CreateFileW(logPath.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    auto readAll = [&] {
        std::string bytes(4096, '\0');
        DWORD read = 0;
        LARGE_INTEGER start{};
        ::SetFilePointerEx(reader.Get(), start, nullptr, FILE_BEGIN);
        EXPECT_TRUE(::ReadFile(reader.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr));
        bytes.resize(read);
        return bytes;
    };
    CSmartLogger logger;
    logger.SetLogFile(logPath.c_str());
    logger.AppendLine(L"one");
    EXPECT_EQ(logger.Flush(), 1);
    ExpectLog(readAll(), {"HEADER", "one"});
    logger.AppendLine(L"two");
    EXPECT_EQ(logger.Flush(), 1);
    ExpectLog(readAll(), {"HEADER", "one", "two"});
}

// Whether a handle can tell that its file was deleted by someone else: Windows marks the file
// delete-pending (or unlinks its name at once); Wine defers the deletion to the last close and
// reports neither.
bool DeletionVisibleToOpenHandle(const std::wstring& path) {
    if (!WriteFileBytes(path, "probe")) return false;
    base::UniqueFile held(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held || !::DeleteFileW(path.c_str())) return false;
    FILE_STANDARD_INFO standard{};
    ::GetFileInformationByHandleEx(held.Get(), FileStandardInfo, &standard, sizeof(standard));
    return standard.DeletePending || standard.NumberOfLinks == 0 ||
           ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

TEST_F(SmartLoggerTest, LogDeletedOrMovedDuringARunIsRecreatedAtTheNextLine) {
    std::wstring moved = folder.Path() + L"moved.log";
    const bool deletionVisible = DeletionVisibleToOpenHandle(folder.Path() + L"probe.log");
    struct Case {
        const char* name;
        std::function<bool()> takeAway;
        bool checkable;
    };
    const Case cases[] = {
        {"deleted", [&] { return ::DeleteFileW(logPath.c_str()) != FALSE; }, deletionVisible},
        {"moved", [&] { return ::MoveFileW(logPath.c_str(), moved.c_str()) != FALSE; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CSmartLogger logger;
            logger.SetLogFile(logPath.c_str());
            logger.AppendLine(L"before");
            EXPECT_EQ(logger.Flush(), 1);
            ASSERT_TRUE(c.takeAway());  // the logger's handle lets others delete and rename
            logger.AppendLine(L"after");
            EXPECT_EQ(logger.Flush(), 1);
            logger.AppendLine(L"and on");
            EXPECT_EQ(logger.Flush(), 1);
        }
        if (!c.checkable) {
            // The deleted file took the later lines with it when the logger closed.
            std::printf("[ SKIPPED  ] deletion under an open handle is invisible on this system\n");
            continue;
        }
        // One header per process: the new file starts with the line that found the old one gone.
        ExpectLog(ReadFileBytes(logPath), {"after", "and on"});
        if (std::string(c.name) == "moved") ExpectLog(ReadFileBytes(moved), {"HEADER", "before"});
        ::DeleteFileW(logPath.c_str());
        ::DeleteFileW(moved.c_str());
    }
}

// ---- Where the elevated process puts its log: the user can aim TEMP and the log's name anywhere.

std::wstring ProfileFolder() {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Where an existing folder really is, as the log names it.
std::wstring FinalPath(const std::wstring& folder) {
    base::UniqueFile handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? base::FinalPathOfHandle(handle.Get()) : std::wstring();
}

std::wstring WindowsTemp() {
    wchar_t windows[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return FinalPath(base::JoinPath(windows, L"Temp"));
}

// Text matched as it is inside a regular expression.
std::string Literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A line no earlier run wrote.
std::string UniqueLine(const char* what) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s %lu-%llu", what, ::GetCurrentProcessId(), ::GetTickCount64());
    return text;
}

// The program's start: the log set up from TEMP and TMP, one line written, the file let go.
void LogAsTheProgramDoes(const std::wstring& temp, const std::string& line) {
    ScopedEnvironmentVariable tempVariable(L"TEMP", temp.c_str()), tmpVariable(L"TMP", temp.c_str());
    SetUpLogFile();
    WriteLog(L"%S", line.c_str());
    Logger().SetLogFile(nullptr);
}

// Laid out by make-link-fixture inside the user's profile.
std::wstring LogFixture() { return ProfileFolder() + L"\\uninst-link-fixture\\log\\"; }
const std::wstring kLogTargets = L"C:\\uninst-link-fixture\\logtarget\\";

// A temporary folder that is not in the user's own profile where it really is (a system folder, a
// folder outside every profile, a link in the profile to a system folder, a missing one below a
// system folder) does not get the log, and nothing is made there: the Windows directory's Temp gets
// it, and the log says why. A missing one in the profile is made.
TEST_F(SmartLoggerTest, TemporaryFolderOutsideTheUsersProfileGivesWayToTheWindowsTemp) {
    ASSERT_NE(::GetFileAttributesW(LogFixture().c_str()), INVALID_FILE_ATTRIBUTES) << "the link fixture is missing";
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring outside = L"C:\\uninst-log-outside";
    ::CreateDirectoryW(outside.c_str(), nullptr);
    const std::wstring profile = ProfileFolder(), inProfile = folder.Path().substr(0, folder.Path().size() - 1);
    struct Case {
        const char* name;
        std::wstring temp;     // as TEMP and TMP name it
        std::wstring reached;  // where that really is
        bool accepted;
    };
    const std::wstring missingInSystem = std::wstring(system) + L"\\uninst-missing\\temp";
    const Case cases[] = {
        {"System32", system, system, false},
        {"a folder outside every profile", outside, outside, false},
        {"a link in the profile to System32", LogFixture() + L"system32-link", system, false},
        {"a missing folder below System32", missingInSystem, FinalPath(system) + L"\\uninst-missing\\temp", false},
        {"a folder in the profile", inProfile, inProfile, true},
        {"a missing folder in the profile", inProfile + L"\\missing\\temp", inProfile + L"\\missing\\temp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool existed = FileExists(c.reached);
        std::string line = UniqueLine("temporary folder");
        LogAsTheProgramDoes(c.temp, line);
        std::string there = ReadFileBytes(c.reached + L"\\ziver_uninst.log");
        EXPECT_EQ(there.find(line) != std::string::npos, c.accepted) << there;
        if (c.accepted) continue;
        EXPECT_EQ(FileExists(c.reached), existed);
        std::string log = ReadFileBytes(WindowsTemp() + L"\\ziver_uninst.log");
        const std::wstring reached = existed ? FinalPath(c.reached) : c.reached;
        size_t why = log.find(" the log is in " + WideToUtf8(WindowsTemp()) + ": the user's temporary folder " +
                              WideToUtf8(reached) + " is not in this user's profile " + WideToUtf8(profile) + "\r\n");
        ASSERT_NE(why, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_NE(log.find(" " + line + "\r\n", why), std::string::npos);
    }
    ::RemoveDirectoryW(outside.c_str());
}

// Something at the log's name that is no file of its own in the folder is neither written nor
// deleted through: a folder, or a link to a user's file, to a file of more than 1 GiB, to nothing,
// to a folder. The lines go to "ziver_uninst.1.log" beside it, below the line that says why.
TEST_F(SmartLoggerTest, NameTakenByAFolderOrALinkIsNotFollowedAndTheLogGoesToTheNextName) {
    ASSERT_NE(::GetFileAttributesW(LogFixture().c_str()), INVALID_FILE_ATTRIBUTES) << "the link fixture is missing";
    const std::wstring withFolder = folder.Path() + L"folder";
    ASSERT_TRUE(::CreateDirectoryW(withFolder.c_str(), nullptr));
    testing_support::MakeFile(withFolder + L"\\ziver_uninst.log\\keep.txt", "kept");
    auto size = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1ll;
        return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    };
    struct Case {
        const char* name;
        std::wstring temp;
        std::function<void()> expectUntouched;
    };
    const Case cases[] = {
        {"a folder", withFolder,
         [&] { EXPECT_EQ(ReadFileBytes(withFolder + L"\\ziver_uninst.log\\keep.txt"), "kept"); }},
        {"a link to a user's file", LogFixture() + L"file",
         [&] { EXPECT_EQ(ReadFileBytes(kLogTargets + L"victim.log"), "a user file\n"); }},
        {"a link to a file of more than 1 GiB", LogFixture() + L"big",
         [&] { EXPECT_EQ(size(kLogTargets + L"big.log"), (1ll << 30) + 1); }},
        {"a link to nothing", LogFixture() + L"dangling",
         [&] { EXPECT_FALSE(FileExists(kLogTargets + L"absent.log")); }},
        {"a link to a folder", LogFixture() + L"folder",
         [&] { EXPECT_FALSE(FileExists(kLogTargets + L"folder\\ziver_uninst.log")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring fallback = c.temp + L"\\ziver_uninst.1.log";
        ::DeleteFileW(fallback.c_str());  // an earlier run's, when the fixture was not laid out anew
        std::string line = UniqueLine("name taken");
        LogAsTheProgramDoes(c.temp, line);
        c.expectUntouched();
        // The process's header when it goes into this file, the reason, then the line.
        std::string log = ReadFileBytes(fallback);
        std::regex expected("(" + kHeader + ")?" + kStamp + "the log " + Literal(WideToUtf8(c.temp)) +
                            "\\\\ziver_uninst\\.log is [^\r\n]+: this process logs to " +
                            Literal(WideToUtf8(fallback)) + "\r\n" + kStamp + Literal(line) + "\r\n");
        EXPECT_TRUE(std::regex_match(log, expected)) << log;
    }
    EXPECT_NE(ReadFileBytes(withFolder + L"\\ziver_uninst.1.log").find(" is a folder: "), std::string::npos);
}

// Every numbered name taken too: the process still logs, to a name of its own.
TEST_F(SmartLoggerTest, EveryNumberedNameTakenStillLeavesALog) {
    for (const wchar_t* name :
         {L"ziver_uninst.log", L"ziver_uninst.1.log", L"ziver_uninst.2.log", L"ziver_uninst.3.log",
          L"ziver_uninst.4.log", L"ziver_uninst.5.log", L"ziver_uninst.6.log", L"ziver_uninst.7.log",
          L"ziver_uninst.8.log", L"ziver_uninst.9.log"})
        ASSERT_TRUE(::CreateDirectoryW((folder.Path() + name).c_str(), nullptr));
    CSmartLogger logger;
    logger.SetLogFile(logPath.c_str());
    logger.AppendLine(L"still logged");
    EXPECT_EQ(logger.Flush(), 1);
    logger.CloseFile();
    WIN32_FIND_DATAW found = {};
    base::UniqueFind find(::FindFirstFileW((folder.Path() + L"ziver_uninst.*-*.log").c_str(), &found));
    ASSERT_TRUE(find);
    std::string log = ReadFileBytes(folder.Path() + found.cFileName);
    EXPECT_NE(log.find(" is a folder: this process logs to " + WideToUtf8(folder.Path() + found.cFileName)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" still logged\r\n"), std::string::npos) << log;
}

TEST_F(SmartLoggerTest, TwoThreadsInterleaveWholeLines) {
    Logger().SetLogFile(logPath.c_str());
    auto writer = [](const wchar_t* name) {
        for (int i = 0; i < 300; ++i) WriteLog(L"%s line %03d", name, i);
    };
    std::thread ui(writer, L"ui"), worker(writer, L"worker");
    ui.join();
    worker.join();
    std::string bytes = ReadFileBytes(logPath);
    // Every line but the header (when this process has not written one yet) is whole.
    std::regex line("^" + kStamp + "(ui|worker) line \\d{3}\r$");
    size_t count = 0, start = bytes.compare(0, 3, "\r\r\n") == 0 ? bytes.find("==\r\n") + 4 : 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1, ++count)
        ASSERT_TRUE(std::regex_match(bytes.substr(start, end - start), line)) << bytes.substr(start, end - start);
    EXPECT_EQ(count, 600u);
    EXPECT_EQ(start, bytes.size());
}

}  // namespace
