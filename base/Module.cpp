#include "base/Module.h"

#include <windows.h>
#include <winternl.h>

#include "base/Path.h"

namespace {

// The system libraries the programs delay-load (they are not KnownDLLs); the build makes their
// delay-load import libraries.
constexpr const wchar_t* kDelayLoadedLibraries[] = {L"version.dll",  L"wintrust.dll", L"crypt32.dll",
                                                    L"iphlpapi.dll", L"gdiplus.dll",  L"msimg32.dll"};

}  // namespace

namespace base {

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);  // truncated: try again with more room
    }
}

std::wstring ModuleDirectory() { return ParentPath(ModulePath()); }

LONG NtCreateByName(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG fileAttributes, ULONG share,
                    ULONG disposition, ULONG options, void* securityDescriptor, UniqueFile& opened) {
    using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
    static const NtCreateFileCall create = NtdllEntry<NtCreateFileCall>("NtCreateFile");
    constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001L);
    if (!create || name.size() * sizeof(wchar_t) > 0xFFFE) return kUnsuccessful;
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, securityDescriptor);
    IO_STATUS_BLOCK status = {};
    HANDLE handle = nullptr;
    NTSTATUS result = create(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr, fileAttributes, share,
                             disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result >= 0) opened.Reset(handle);
    return result;
}

UniqueFile HoldForLoading(const std::wstring& path) {
    UniqueFile held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!held || !::GetFileInformationByHandle(held.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return UniqueFile();
    return held;
}

// Looked up at run time because Windows 7 without its loader update lacks the function.
void RestrictLibrarySearchToSystem32() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault) {
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
        return;
    }
    // Without it the program's own folder stays first in the search: load the delay-loaded
    // libraries now by their full path, so that the later load by name finds them in memory.
    ::SetDllDirectoryW(L"");
    wchar_t system[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 16) return;
    for (const wchar_t* name : kDelayLoadedLibraries)
        ::LoadLibraryW((std::wstring(system, length) + L"\\" + name).c_str());  // kept for the process
}

}  // namespace base
