#include "base/WaitLimit.h"

#include <gtest/gtest.h>

#include "base/Text.h"
#include "base/testsupport/TestEnvironment.h"

namespace {

using testing_support::ScopedEnvironmentVariable;

// The test build's cap: a smaller limit is kept, a larger one cut; no cap, or one that is not a plain
// number of milliseconds in range, leaves every limit as written.
TEST(WaitLimit, TheTestCapCutsOnlyLargerLimits) {
    const struct {
        const wchar_t* cap;  // null: not set
        DWORD limit;
        DWORD expected;
    } cases[] = {
        {nullptr, 60000, 60000},
        {nullptr, 5000, 5000},
        {L"4000", 60000, 4000},
        {L"4000", 30000, 4000},
        {L"4000", 4000, 4000},
        {L"4000", 3000, 3000},
        {L"4000", 0, 0},
        {L"1", 50000, 1},
        {L"3600000", 4000000, 3600000},
        {L"3600001", 60000, 60000},
        {L"", 60000, 60000},
        {L"0", 60000, 60000},
        {L"-5", 60000, 60000},
        {L"5s", 60000, 60000},
        {L" 5", 60000, 60000},
        {L"99999999999999", 60000, 60000},
    };
    for (const auto& c : cases) {
        ScopedEnvironmentVariable cap(base::kTestWaitLimitVariable, c.cap);
        EXPECT_EQ(base::WaitLimit(c.limit), c.expected)
            << (c.cap ? base::WideToUtf8(c.cap) : "(not set)") << " " << c.limit;
    }
}

}  // namespace
