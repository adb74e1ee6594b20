#include "base/SmartLogger.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>

#include "base/Owners.h"
#include "base/testsupport/TestSupport.h"

using testing_support::FileExists;
using testing_support::ReadFileBytes;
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
// is not written through; its lines are lost, the file stays as it was.
TEST_F(SmartLoggerTest, LogThatIsAnotherNameOfAFileIsNotWrittenThrough) {
    std::wstring other = folder.Path() + L"someone.ini";
    ASSERT_TRUE(WriteFileBytes(other, "[someone]\r\nkeep=1\r\n"));
    ASSERT_TRUE(::CreateHardLinkW(logPath.c_str(), other.c_str(), nullptr));
    CSmartLogger logger;
    logger.SetLogFile(logPath.c_str());
    logger.AppendLine(L"a line");
    EXPECT_EQ(logger.Flush(), 0);
    EXPECT_EQ(ReadFileBytes(other), "[someone]\r\nkeep=1\r\n");

    // Once it is a file of its own again, the log goes on.
    ASSERT_TRUE(::DeleteFileW(logPath.c_str()));
    logger.AppendLine(L"next line");
    EXPECT_EQ(logger.Flush(), 1);
    ExpectLog(ReadFileBytes(logPath), {"HEADER", "next line"});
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
