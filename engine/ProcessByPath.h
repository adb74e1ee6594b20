#pragma once
// Ending the running instances of one program before a hook starts it again.
#include <windows.h>

// Ends every process whose image is the file at path (compared without regard to case, on full
// paths) and waits briefly for each to go. Answers how many were ended.
int KillProcessByPath(const wchar_t* path);
