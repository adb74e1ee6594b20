// Faults on purpose with the last-resort handler installed: fault-probe <log file> normal|code <address>
// writes to the address given (a bad one), which nothing handles.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "base/LastResort.h"
#include "base/SmartLogger.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    Logger().SetLogFile(argv[1]);
    InstallLastResortHandler(wcscmp(argv[2], L"code") == 0 ? FaultExit::kExceptionCode : FaultExit::kNormal);
    // Read from the command line, so that the compiler cannot see the fault coming.
    auto* bad = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(wcstoull(argv[3], nullptr, 16)));
    *bad = 1;
    return 3;
}
