#pragma once
// The first machine identifier, "mid": 32 lower-case hexadecimal digits hashed from the processor,
// disk serial and adapter address, cached under HKLM (32-bit view) with a check half.
#include <windows.h>

#include <functional>
#include <string>

constexpr wchar_t kMidCacheKey[] = L"Software\\Pelquin2\\Liveup";

// FALSE for a missing buffer or a zero count; otherwise at most count - 1 characters and TRUE.
BOOL GetMachineIdW(wchar_t* buffer, DWORD count);

// Computes "mid" into a narrow buffer (nothing happens for 31 bytes or fewer), reading and filling
// the cache under cacheKey; sourceText gathers the hardware text (empty: nothing readable).
void ComputeMid(char* buffer, size_t length, const wchar_t* cacheKey, const std::function<std::string()>& sourceText);

// Processor text, disk serial and adapter address of this machine, in that order.
std::string MidHardwareText();
