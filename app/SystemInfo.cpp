/*
 * Answers facts about the running Windows: the NT version read from ntdll's
 * RtlGetNtVersionNumbers, and whether the system is 64-bit, from GetNativeSystemInfo with
 * IsWow64Process2 as the fallback. Each public answer is kept in a function-local static, so the
 * system calls run only on the first call. The two decision functions take plain numbers and touch
 * no system state.
 */
#include "app/SystemInfo.h"

#include "base/Owners.h"

namespace {

// A null module gives null without calling GetProcAddress; the cast goes through void* to turn the
// FARPROC into the wanted function pointer type.
template <typename Fn>
Fn LookUp(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

struct NtVersion {
    DWORD major = 0, minor = 0;
};

NtVersion ReadNtVersion() {
    using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    // The owner drops the library reference on return; when the export is missing the version
    // stays 0.0, and the build number is read but dropped.
    base::UniqueModule ntdll(::LoadLibraryW(L"ntdll.dll"));
    auto getVersion = LookUp<RtlGetNtVersionNumbersFn>(ntdll.Get(), "RtlGetNtVersionNumbers");
    NtVersion version;
    DWORD build = 0;
    if (getVersion) getVersion(&version.major, &version.minor, &build);
    return version;
}

BOOL ComputeIs64BitSystem() {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    auto getNativeInfo = LookUp<GetNativeSystemInfoFn>(kernel32, "GetNativeSystemInfo");
    if (!getNativeInfo) return FALSE;
    SYSTEM_INFO info{};
    getNativeInfo(&info);
    if (IsNative64BitArchitecture(info.wProcessorArchitecture)) return TRUE;

    // An x86 process on ARM64 Windows sees an x86 native system; only IsWow64Process2 tells.
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    auto isWow64Process2 = LookUp<IsWow64Process2Fn>(kernel32, "IsWow64Process2");
    // A missing export or a failed call reports FALSE, that is, not 64-bit.
    if (!isWow64Process2) return FALSE;
    USHORT processMachine = 0, nativeMachine = 0;
    if (!isWow64Process2(::GetCurrentProcess(), &processMachine, &nativeMachine)) return FALSE;
    return nativeMachine == 0xAA64;  // IMAGE_FILE_MACHINE_ARM64
}

}  // namespace

// For example, 10.0 and 6.4 answer true, while 6.3 answers false.
bool IsWindows10OrLaterVersion(DWORD major, DWORD minor) { return major > 9 || (major == 6 && minor == 4); }

bool IsNative64BitArchitecture(WORD processorArchitecture) {
    return processorArchitecture == 9      // PROCESSOR_ARCHITECTURE_AMD64
           || processorArchitecture == 6   // PROCESSOR_ARCHITECTURE_IA64
           || processorArchitecture == 12; // PROCESSOR_ARCHITECTURE_ARM64
}

void GetNtVersion(DWORD* major, DWORD* minor) {
    static const NtVersion version = ReadNtVersion();
    if (major) *major = version.major;
    if (minor) *minor = version.minor;
}

BOOL IsWindows10OrLater() {
    static const BOOL answer = [] {
        DWORD major = 0, minor = 0;
        GetNtVersion(&major, &minor);
        return IsWindows10OrLaterVersion(major, minor) ? TRUE : FALSE;
    }();
    return answer;
}

BOOL Is64BitSystem() {
    static const BOOL answer = ComputeIs64BitSystem();
    return answer;
}
