#pragma once
// The two answers about the Windows version the program needs, each asked once per process.
// GetVersionEx answers what the compatibility layer lets this program see (a program without a
// manifest entry for newer systems is told 6.2); the kernel's own numbers say what really runs.
#include <windows.h>

namespace base {

struct WindowsVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
};

// RtlGetNtVersionNumbers (ntdll): zeros when the function is missing.
const WindowsVersion& KernelWindowsVersion();
// GetVersionExW as shimmed for this program: zeros when it fails.
const OSVERSIONINFOEXW& ShimmedWindowsVersion();

}  // namespace base
