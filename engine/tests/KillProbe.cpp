// Ends processes from where the uninstaller would, with its parent beside it:
//
//   kill-probe.exe --spawn DIR       starts "kill-probe.exe --kill DIR" and exits with its exit code
//   kill-probe.exe --kill DIR        KillMultiProcesses(DIR); exits with the number it ended, plus 100
//   kill-probe.exe --host-spawn DIR  loads DIR\Utils\VorlixHp.dll, starts "kill-probe.exe --host-end DIR"
//                                    and exits with its exit code
//   kill-probe.exe --host-end DIR    loads the same library, KillHookDllHosts(DIR); exits with 100
//
// Neither must be ended by the call, so the parent's exit code is the child's count plus 100; an
// ended process would show 0 (by path) or 0xFFFFFFFF (as a host of the library).
#include <windows.h>

#include <string>

#include "base/Owners.h"
#include "base/ProductConstants.h"
#include "engine/ProcessKill.h"

namespace {

int StartAndWait(const std::wstring& mode, const std::wstring& directory) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + mode + L" \"" + directory + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 2;
    base::UniqueHandle process(info.hProcess), thread(info.hThread);
    if (::WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) return 3;
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}

bool LoadHookLibrary(const std::wstring& directory) {
    std::wstring library = directory + L"\\" + kUtilsFolder + L"\\" + kHookLibraryFile;
    return ::LoadLibraryExW(library.c_str(), nullptr, 0) != nullptr;  // kept loaded until the probe ends
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    std::wstring mode = argv[1], directory = argv[2];
    if (mode == L"--kill") {
        int killed = -1;
        KillMultiProcesses(directory.c_str(), &killed);
        return 100 + killed;
    }
    if (mode == L"--spawn") return StartAndWait(L"--kill", directory);
    if (mode == L"--host-end" || mode == L"--host-spawn") {
        if (!LoadHookLibrary(directory)) return 4;
        if (mode == L"--host-spawn") return StartAndWait(L"--host-end", directory);
        KillHookDllHosts(directory);
        return 100;
    }
    return 1;
}
