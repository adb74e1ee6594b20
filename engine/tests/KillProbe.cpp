// Ends processes by prefix from inside the folder it lies in, with its parent there too:
//
//   kill-probe.exe --spawn DIR   starts "kill-probe.exe --kill DIR" and exits with its exit code
//   kill-probe.exe --kill DIR    KillMultiProcesses(DIR); exits with the number it ended, plus 100
//
// Neither must be ended by the call, so the parent's exit code is the child's count plus 100; an
// ended process would show 0.
#include <windows.h>

#include <string>

#include "base/Owners.h"
#include "engine/ProcessKill.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    std::wstring mode = argv[1];
    if (mode == L"--kill") {
        int killed = -1;
        KillMultiProcesses(argv[2], &killed);
        return 100 + killed;
    }
    if (mode != L"--spawn") return 1;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --kill \"" + argv[2] + L"\"";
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
