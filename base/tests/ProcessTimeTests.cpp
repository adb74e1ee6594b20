#include "base/ProcessTime.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testsupport/TestSupport.h"

namespace {

ULONGLONG Now() {
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// A process started later is younger than this one: what tells a live parent from an ended one
// whose id was reused.
TEST(ProcessTime, OrdersThisProcessBeforeNowAndAChildAfterIt) {
    const ULONGLONG own = base::ProcessCreationTime(::GetCurrentProcess());
    EXPECT_GT(own, 0u);
    EXPECT_LE(own, Now());

    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    base::UniqueHandle child = testing_support::StartProcess(std::wstring(system) + L"\\cmd.exe", L"/c exit 0");
    ASSERT_TRUE(child);
    const ULONGLONG childCreated = base::ProcessCreationTime(child.Get());
    EXPECT_EQ(testing_support::WaitForExitCode(child.Get(), 20000), 0);
    EXPECT_GE(childCreated, own);
    EXPECT_LE(childCreated, Now());
}

TEST(ProcessTime, NoAnswerWithoutAProcess) { EXPECT_EQ(base::ProcessCreationTime(nullptr), 0u); }

}  // namespace
