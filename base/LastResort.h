#pragma once
// The process's last resort against a fault nothing else handled: one log line with the
// exception's code and address, then the process ends at once, so that a fault never waits for a
// debugger or a dialog on an unattended machine.
#include <windows.h>

enum class FaultExit {
    kNormal,         // the exit code a normal end has (0)
    kExceptionCode,  // the exception's code, for a parent that tells a crash from a return
};

// Installs the handler as the process's unhandled-exception filter.
void InstallLastResortHandler(FaultExit exit);
