#pragma once
// How long the program waits for a hook, a program, the product or a server. The shipping build waits
// each limit as written. The test build lets UNINST_TEST_WAIT_LIMIT (milliseconds) cap every such
// limit, so that the tests of what happens after a limit need not sit through the product's minutes.
#include <windows.h>

namespace base {

// The name of the test build's cap, read at every call (a test may change it for its own scope).
constexpr wchar_t kTestWaitLimitVariable[] = L"UNINST_TEST_WAIT_LIMIT";

#ifdef UNINST_TEST_WAIT_LIMIT_SWITCH
// limitMs, or the cap when one is set and smaller: then the cut is logged. A cap that is not a
// whole number of milliseconds from 1 to 3,600,000 is ignored.
DWORD WaitLimit(DWORD limitMs);
#else
constexpr DWORD WaitLimit(DWORD limitMs) { return limitMs; }
static_assert(WaitLimit(60000) == 60000, "the shipping build waits its limits as written");
#endif

}  // namespace base
