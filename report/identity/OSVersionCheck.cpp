/*
 * Works out the Windows version once per process and keeps the newest of three answers: the
 * possibly shimmed version, RtlGetVersion from ntdll, and the file version of the native kernel
 * image. Each later source replaces the kept values only when its major and minor compare higher.
 * OsVersionNumber reduces the result to major × 10 + minor for callers such as the elevation and
 * disk-serial rules.
 */
#include "report/identity/OSVersionCheck.h"

#include <cstring>

#include "base/Owners.h"
#include "base/SystemInfo.h"
#include "base/WindowsVersion.h"

namespace {

// E.g. 6.1 gives 61 and 10.0 gives 100.
DWORD Number(DWORD major, DWORD minor) { return major * 10 + minor; }

// The fixed file information inside a version resource, found by its signature.
bool FindFixedFileInfo(const BYTE* data, DWORD size, VS_FIXEDFILEINFO& info) {
    // Steps four bytes at a time, the alignment of a version resource's members, and stops when a
    // whole structure no longer fits.
    for (DWORD i = 0; i + sizeof(VS_FIXEDFILEINFO) <= size; i += 4) {
        DWORD signature;
        std::memcpy(&signature, data + i, sizeof signature);
        if (signature == 0xFEEF04BD) {
            std::memcpy(&info, data + i, sizeof info);
            return true;
        }
    }
    return false;
}

bool KernelFileVersion(VS_FIXEDFILEINFO& info) {
    wchar_t path[MAX_PATH];
    UINT length = ::GetSystemWindowsDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    // 32 spare characters leave room for the separator, the folder name and the kernel's file
    // name.
    if (::lstrlenW(path) + 32 >= MAX_PATH) return false;
    // The native kernel's file: a 32-bit process reads SysWOW64 through "System32".
    ::lstrcatW(path, L"\\");
    ::lstrcatW(path, NativeSystemFolderName(kIs32BitProcess, Is64BitSystem() != FALSE));
    ::lstrcatW(path, L"\\ntoskrnl.exe");
    // The image is loaded only as data and resources, so none of its code runs in this process.
    base::UniqueModule kernel(
        ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!kernel) return false;
    HRSRC resource = ::FindResourceW(kernel.Get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (!resource) return false;
    HGLOBAL loaded = ::LoadResource(kernel.Get(), resource);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return false;
    return FindFixedFileInfo(static_cast<const BYTE*>(data), ::SizeofResource(kernel.Get(), resource), info);
}

}  // namespace

COSVersionCheck::COSVersionCheck() {
    version_ = base::ShimmedWindowsVersion();
    BOOL wow64 = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow64);
    // A WOW64 process whose shimmed major is 5 keeps that answer and skips both kernel checks.
    if (wow64 && version_.dwMajorVersion == 5) return;

    // RtlGetVersion rather than the kernel's version numbers: it fills the whole record (service pack,
    // product type), which replaces the shimmed one when it is newer.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOEXW kernelAnswer{};
    kernelAnswer.dwOSVersionInfoSize = sizeof kernelAnswer;
    // RtlGetVersion reports success as 0.
    if (rtlGetVersion && rtlGetVersion(&kernelAnswer) == 0 &&
        Number(kernelAnswer.dwMajorVersion, kernelAnswer.dwMinorVersion) >
            Number(version_.dwMajorVersion, version_.dwMinorVersion))
        version_ = kernelAnswer;

    VS_FIXEDFILEINFO file{};
    if (KernelFileVersion(file)) {
        // The high DWORD gives major and minor, and the high word of the low DWORD gives the
        // build; every other field keeps the earlier answer.
        DWORD major = HIWORD(file.dwFileVersionMS), minor = LOWORD(file.dwFileVersionMS);
        if (Number(major, minor) > Number(version_.dwMajorVersion, version_.dwMinorVersion)) {
            version_.dwMajorVersion = major;
            version_.dwMinorVersion = minor;
            version_.dwBuildNumber = HIWORD(file.dwFileVersionLS);
        }
    }
}

DWORD OsVersionNumber() {
    // The first call builds the singleton and so runs all three lookups.
    const OSVERSIONINFOEXW& v = COSVersionCheck::Instance()->GetOsVersion();
    return Number(v.dwMajorVersion, v.dwMinorVersion);
}
