#pragma once
// Facts about the running Windows, each computed once per process.
#include <windows.h>

BOOL IsWindows10OrLater();
// The version RtlGetNtVersionNumbers answers, read once per process; 0.0 when it cannot be read.
void GetNtVersion(DWORD* major, DWORD* minor);
BOOL Is64BitSystem();

// The decisions behind the two tests, for the version numbers and architectures they see.
bool IsWindows10OrLaterVersion(DWORD major, DWORD minor);
bool IsNative64BitArchitecture(WORD processorArchitecture);
