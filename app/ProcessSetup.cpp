#include "app/ProcessSetup.h"

#include <windows.h>

#include "app/ProductConstants.h"
#include "app/SmartLogger.h"

namespace {

// The system libraries the programs delay-load (they are not KnownDLLs); the build makes their
// delay-load import libraries.
constexpr const wchar_t* kDelayLoadedLibraries[] = {L"version.dll", L"wintrust.dll", L"crypt32.dll",
                                                    L"iphlpapi.dll", L"gdiplus.dll", L"msimg32.dll"};

}  // namespace

// Looked up at run time because Windows 7 without its loader update lacks the function.
void RestrictLibrarySearchToSystem32() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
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

void SetUpLogFile() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    Logger().SetLogFile((std::wstring(temp) + kLogFileName).c_str());
}

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

std::wstring ModuleDirectory() {
    std::wstring path = ModulePath();
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
