#include "base/WindowsVersion.h"

namespace base {

namespace {

WindowsVersion AskKernel() {
    using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    // ntdll is in every process; no load of our own is needed.
    auto getNumbers = reinterpret_cast<RtlGetNtVersionNumbersFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetNtVersionNumbers")));
    WindowsVersion version;
    if (getNumbers) {
        getNumbers(&version.major, &version.minor, &version.build);
        version.build &= 0x0FFFFFFF;  // the top bits flag a checked or free build
    }
    return version;
}

OSVERSIONINFOEXW AskShimmed() {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
        version = OSVERSIONINFOEXW{};
        version.dwOSVersionInfoSize = sizeof version;
    }
#pragma GCC diagnostic pop
    return version;
}

}  // namespace

const WindowsVersion& KernelWindowsVersion() {
    static const WindowsVersion answer = AskKernel();
    return answer;
}

const OSVERSIONINFOEXW& ShimmedWindowsVersion() {
    static const OSVERSIONINFOEXW answer = AskShimmed();
    return answer;
}

}  // namespace base
