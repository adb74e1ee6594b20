/*
 * Answers two questions about the running Windows, whether it is Windows 10 or later and whether
 * the system is 64-bit, each computed on first call and kept in a function-local static. The
 * deciding tests take raw version numbers and architecture codes, so they can be checked apart
 * from the system. The folder helpers choose the Sysnative alias and the program-folder variables
 * only for a 32-bit process on a 64-bit system.
 */
#include "base/SystemInfo.h"

#include "base/WindowsVersion.h"

namespace {

// A null module and a missing export both give nullptr, so callers test one value.
template <typename Fn>
Fn LookUp(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

BOOL ComputeIsWindows10OrLater() {
    const base::WindowsVersion& version = base::KernelWindowsVersion();
    return IsWindows10OrLaterVersion(version.major, version.minor);
}

BOOL ComputeIs64BitSystem() {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    auto getNativeInfo = LookUp<GetNativeSystemInfoFn>(kernel32, "GetNativeSystemInfo");
    // Without GetNativeSystemInfo, the system counts as 32-bit.
    if (!getNativeInfo) return FALSE;
    SYSTEM_INFO info{};
    getNativeInfo(&info);
    if (IsNative64BitArchitecture(info.wProcessorArchitecture)) return TRUE;

    // An x86 process on ARM64 Windows sees an x86 native system; only IsWow64Process2 tells.
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    auto isWow64Process2 = LookUp<IsWow64Process2Fn>(kernel32, "IsWow64Process2");
    if (!isWow64Process2) return FALSE;
    USHORT processMachine = 0, nativeMachine = 0;
    if (!isWow64Process2(::GetCurrentProcess(), &processMachine, &nativeMachine)) return FALSE;
    return nativeMachine == 0xAA64;  // IMAGE_FILE_MACHINE_ARM64
}

}  // namespace

// For example, 10.0 gives true and 6.3 gives false; 6.4 also counts as true.
bool IsWindows10OrLaterVersion(DWORD major, DWORD minor) { return major > 9 || (major == 6 && minor == 4); }

bool IsNative64BitArchitecture(WORD processorArchitecture) {
    return processorArchitecture == 9       // PROCESSOR_ARCHITECTURE_AMD64
           || processorArchitecture == 6    // PROCESSOR_ARCHITECTURE_IA64
           || processorArchitecture == 12;  // PROCESSOR_ARCHITECTURE_ARM64
}

const wchar_t* NativeSystemFolderName(bool is32BitProcess, bool is64BitSystem) {
    // Only the pair of a 32-bit process on a 64-bit system gets "Sysnative"; every other pair,
    // including a 64-bit process, gets "System32".
    return is32BitProcess && is64BitSystem ? L"Sysnative" : L"System32";
}

std::vector<const wchar_t*> NativeProgramFolderVariables(bool is32BitProcess, bool is64BitSystem) {
    if (is32BitProcess && is64BitSystem) return {L"ProgramW6432", L"CommonProgramW6432"};
    return {};
}

BOOL IsWindows10OrLater() {
    static const BOOL answer = ComputeIsWindows10OrLater();
    return answer;
}

BOOL Is64BitSystem() {
    static const BOOL answer = ComputeIs64BitSystem();
    return answer;
}
