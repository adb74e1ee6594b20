/*
 * Provides the shared helpers for the hook tests. HookScope points the fixture hooks at a journal
 * file through the VORLIX_HOOK_JOURNAL variable, sends the logger to a private log, and makes
 * Uninstall.exe the hook host. Its destructor ends fixture programs the journal names that are
 * still running, then clears the variable and the host. HookKey keeps a 32-bit HKLM key alive for
 * its own lifetime. LoadTestProject writes a UTF-16 setup project and loads it.
 */
#include "engine/tests/HookTestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <clocale>
#include <sstream>

#include "base/Text.h"
#include "base/SmartLogger.h"
#include "base/Owners.h"
#include "base/ProcessImage.h"
#include "base/RegistryKey.h"
#include "config/SetupConfig.h"
#include "engine/HookHost.h"

namespace hook_tests {

// No separator is added here, so the name is appended to FIXTURE_OUT_DIR exactly as given.
std::wstring Built(const wchar_t* name) { return std::wstring(FIXTURE_OUT_DIR) + name; }

// Creates every folder before the last backslash of the target, and overwrites any existing file
// there. A failed ASSERT_TRUE returns only from this function.
void Place(const wchar_t* built, const std::wstring& to) {
    ::SHCreateDirectoryExW(nullptr, to.substr(0, to.find_last_of(L'\\')).c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW(Built(built).c_str(), to.c_str(), FALSE)) << Utf8Of(built) << " -> " << Utf8Of(to);
}

std::string Utf8Of(const std::wstring& text) { return base::WideToUtf8(text); }

HookScope::HookScope() {
    _wsetlocale(LC_ALL, L"chs");
    install_ = folder_.Path() + L"Vorlix";
    journal_ = folder_.Path() + L"journal.txt";
    log_ = folder_.Path() + L"ziver_uninst.log";
    ::CreateDirectoryW(install_.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"VORLIX_HOOK_JOURNAL", journal_.c_str());
    Logger().SetLogFile(log_.c_str());
    SetHookHostProgram(std::wstring(FIXTURE_OUT_DIR) + L"Uninstall.exe");
}

HookScope::~HookScope() {
    // A fixture program this test started and left running would keep the test's output open,
    // and the test runner would wait for it until its time-out: end what the journal names, when
    // its image still has the journaled name (process ids are reused).
    for (const JournalLine& line : Journal()) {
        if (line.name.find('!') != std::string::npos) continue;  // a hook export, run in a host that has ended
        base::UniqueHandle process(
            ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, line.pid));
        std::wstring image;
        if (!process || !base::ReadProcessImagePath(process.Get(), image)) continue;
        std::string name = Utf8Of(image);
        // When there is no backslash, npos + 1 wraps to 0, so the whole path is kept as the name.
        name = name.substr(name.find_last_of('\\') + 1);
        if (_stricmp(name.c_str(), line.name.c_str()) != 0) continue;
        // A zero wait that times out means the process is still running. Only then is it
        // terminated with code 1 and given up to 5 seconds to exit.
        if (::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process.Get(), 1);
            ::WaitForSingleObject(process.Get(), 5000);
        }
    }
    ::SetEnvironmentVariableW(L"VORLIX_HOOK_JOURNAL", nullptr);
    SetHookHostProgram(std::wstring());
}

std::vector<JournalLine> HookScope::Journal() const {
    std::vector<JournalLine> lines;
    std::istringstream text(testing_support::ReadFileBytes(journal_));
    std::string line;
    // Each line has the form name|arguments|pid; for example "tool.exe|--aliased|1234" gives name
    // "tool.exe", arguments "--aliased" and pid 1234. Arguments are taken between the first and
    // last bars, so they may contain bars themselves.
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t first = line.find('|'), last = line.rfind('|');
        JournalLine entry;
        entry.name = line.substr(0, first);
        // With a single bar, as in "x|42", the arguments are empty.
        entry.arguments = first == last ? "" : line.substr(first + 1, last - first - 1);
        entry.pid = static_cast<DWORD>(std::stoul(line.substr(last + 1)));
        lines.push_back(entry);
    }
    return lines;
}

std::string HookScope::Log() const { return testing_support::ReadFileBytes(log_); }

HookKey::HookKey(const wchar_t* subKey, const std::vector<std::pair<std::wstring, std::wstring>>& values)
    : subKey_(subKey) {
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subKey_, KEY_WOW64_32KEY, 0);
    base::CRegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, subKey_, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    for (const auto& [name, data] : values)
        key.SetValue(name.c_str(), REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

HookKey::~HookKey() { ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subKey_, KEY_WOW64_32KEY, 0); }

// ntdll exports wine_get_version only under Wine.
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

bool ProcessAlive(DWORD pid) {
    base::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // Returns false if the process cannot be opened, for example because it has already gone.
    return process && ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

bool LoadTestProject(CSetupConfig& config, const std::wstring& folder, const std::wstring& body) {
    // A default RegAppPath pointing at kTestAppPathsKey is added only when the body has no
    // RegAppPath of its own.
    std::wstring appPath = body.find(L"<RegAppPath") == std::wstring::npos
                               ? L"<RegAppPath HKEY=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + std::wstring(kTestAppPathsKey) +
                                     L"\" Value=\"path\" />\r\n"
                               : L"";
    std::wstring xml =
        L"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<Setup>\r\n" + appPath + body + L"</Setup>\r\n";
    std::wstring path = folder + L"project.xml";
    // The wide characters are written as raw bytes, which are little-endian on Windows. This
    // matches both the leading \xFEFF byte-order mark and the utf-16 declaration.
    std::string bytes(reinterpret_cast<const char*>(xml.data()), xml.size() * sizeof(wchar_t));
    return testing_support::WriteFileBytes(path, bytes) && config.LoadProject(path.c_str());
}

}  // namespace hook_tests
