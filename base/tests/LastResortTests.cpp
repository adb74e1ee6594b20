// The last-resort handler, in a program that really faults: one log line, then the exit code chosen,
// never a hang in a debugger.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/testsupport/TestSupport.h"

using namespace testing_support;

namespace {

TEST(LastResort, AFaultIsLoggedAndEndsTheProcessWithTheChosenCode) {
    const struct {
        const char* what;
        const wchar_t* mode;
        const wchar_t* address;
        DWORD exitCode;
    } cases[] = {
        {"null write, normal end", L"normal", L"0", 0},
        {"wild write, normal end", L"normal", L"10", 0},
        {"null write, the exception's code", L"code", L"0", EXCEPTION_ACCESS_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so the log read afterwards holds only that run's lines.
        TempFolder folder{L"fault"};
        std::wstring log = folder.Path() + L"fault.log";
        base::UniqueHandle process =
            StartProcess(ExecutableDirectory() + L"fault-probe.exe", L"\"" + log + L"\" " + c.mode + L" " + c.address);
        ASSERT_TRUE(process) << "CreateProcess error " << ::GetLastError();
        // Normal mode must end with 0 and code mode with the access-violation code, whether the
        // write went to address 0 or to 0x10.
        EXPECT_EQ(WaitForExitCode(process.Get(), 20000), static_cast<int>(c.exitCode));
        std::string bytes = ReadFileBytes(log);
        std::smatch match;
        // The log must end with exactly the handler's line. It is preceded by a line break, dated,
        // and names the access-violation code and the faulting address, with or without 0x. It is
        // closed by CRLF at the very end.
        EXPECT_TRUE(std::regex_search(
            bytes, match,
            std::regex(
                R"(\r\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d unhandled exception 0xC0000005 at (0x)?[0-9A-Fa-f]+: the process ends\r\n$)")))
            << bytes;
    }
}

}  // namespace
