/*
 * Sets up a last-resort unhandled-exception filter. The first fault writes one log line; every
 * fault then ends the process at once, with exit code 0 or the exception's code as `FaultExit`
 * chose. Install stores that choice and turns off the system's fault dialog before registering the
 * filter.
 */
#include "base/LastResort.h"

#include <atomic>

#include "base/SmartLogger.h"

namespace {

// Read by the filter at fault time, so it must be set before any fault it should govern.
std::atomic<FaultExit> gFaultExit{FaultExit::kNormal};
std::atomic<bool> gFaulted{false};

LONG WINAPI EndOnFault(EXCEPTION_POINTERS* pointers) {
    DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
    // A second fault (in the log itself, or on another thread meanwhile) ends at once, unlogged.
    if (!gFaulted.exchange(true)) {
        void* address = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionAddress : nullptr;
        WriteLog(L"unhandled exception 0x%08lX at %p: the process ends", static_cast<unsigned long>(code), address);
    }
    ::TerminateProcess(::GetCurrentProcess(), gFaultExit.load() == FaultExit::kExceptionCode ? code : 0);
    // TerminateProcess on the current process does not return; this only satisfies the filter's
    // signature.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallLastResortHandler(FaultExit exit) {
    gFaultExit = exit;
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(EndOnFault);
}
