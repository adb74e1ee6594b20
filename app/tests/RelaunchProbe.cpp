// A stand-in copy for the relocation tests: started by the relocation as the copy's Uninstall.exe,
// it writes what it was given into probe.txt beside itself (its arguments, then the ticket) and
// consumes the ticket the way the real copy does, which lets stage 1 end. probe.txt appears whole:
// it is written under another name and renamed, so a reader never meets it half written.
#include <windows.h>

#include <string>

#include "base/Owners.h"

namespace {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\') + 1);
}

// The command line after the program name and the one blank that separates them.
std::wstring Arguments() {
    const wchar_t* line = ::GetCommandLineW();
    if (*line == L'"') {
        for (++line; *line && *line != L'"'; ++line) {
        }
        if (*line) ++line;
    } else {
        while (*line && *line != L' ') ++line;
    }
    if (*line == L' ') ++line;
    return line;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    std::wstring folder = OwnFolder();
    std::string ticket;
    {
        base::UniqueFile file(::CreateFileW((folder + L"relaunch.ticket").c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        char buffer[128] = {};
        DWORD read = 0;
        if (file && ::ReadFile(file.Get(), buffer, sizeof(buffer) - 1, &read, nullptr)) ticket.assign(buffer, read);
    }
    std::wstring arguments = Arguments();
    int size = ::WideCharToMultiByte(CP_UTF8, 0, arguments.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, arguments.c_str(), -1, &text[0], size, nullptr, nullptr);
    text += "\n" + ticket;
    std::wstring part = folder + L"probe.txt.part";
    {
        base::UniqueFile out(
            ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!out || !::WriteFile(out.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return 1;
    }
    return ::MoveFileExW(part.c_str(), (folder + L"probe.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
