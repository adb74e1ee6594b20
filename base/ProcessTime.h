#pragma once
// When a process was created: process ids are reused, and only an id's holder created before a
// given moment can be the process that was meant.
#include <windows.h>

namespace base {

// The process's creation time in FILETIME units; 0 when the system cannot tell.
ULONGLONG ProcessCreationTime(HANDLE process);

}  // namespace base
