#include "base/WaitLimit.h"

#ifdef UNINST_TEST_WAIT_LIMIT_SWITCH

#include "base/SmartLogger.h"

namespace base {

namespace {

constexpr DWORD kLargestCapMs = 3600000;

// The cap, or 0 when none is set or its text is not a plain number in range.
DWORD TestCap() {
    wchar_t text[16] = {};
    DWORD length = ::GetEnvironmentVariableW(kTestWaitLimitVariable, text, 16);
    if (length == 0 || length >= 16) return 0;
    DWORD value = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + static_cast<DWORD>(text[i] - L'0');
        if (value > kLargestCapMs) return 0;
    }
    return value;
}

}  // namespace

DWORD WaitLimit(DWORD limitMs) {
    DWORD cap = TestCap();
    if (cap == 0 || cap >= limitMs) return limitMs;
    WriteLog(L"test build: a wait limit of %lu ms is cut to %lu ms (%s)", limitMs, cap, kTestWaitLimitVariable);
    return cap;
}

}  // namespace base

#endif
