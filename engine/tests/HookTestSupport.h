#pragma once
// What the hook tests share: the fixture's built hooks, the journal they write, a private
// installation folder and log, and the uninstaller as the host of DLL calls.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/testsupport/TestSupport.h"
#include "base/Owners.h"

class CSetupConfig;

namespace hook_tests {

struct JournalLine {
    std::string name, arguments;
    DWORD pid = 0;
};

// The fixture's built file (fixture-hook.dll, fixture-hook-exe.exe, ...).
std::wstring Built(const wchar_t* name);
void Place(const wchar_t* built, const std::wstring& to);  // copies, making folders; fails the test if it cannot
std::string Utf8Of(const std::wstring& text);

// Per test: the journal variable, the log, the hook host, and an installation folder.
class HookScope {
public:
    HookScope();
    ~HookScope();
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

    std::vector<JournalLine> Journal() const;
    std::string Log() const;
    const std::wstring& Install() const { return install_; }
    const std::wstring& Root() const { return folder_.Path(); }

private:
    base::ScopedCoInitialize com_;  // the setup project is read through COM
    testing_support::TempFolder folder_{L"hooks"};
    std::wstring install_;
    std::wstring journal_;
    std::wstring log_;
};

// A hook list key of the product (run_list, file_pe) holding these names and argument texts while
// it lives.
class HookKey {
public:
    HookKey(const wchar_t* subKey, const std::vector<std::pair<std::wstring, std::wstring>>& values);
    ~HookKey();
    HookKey(const HookKey&) = delete;
    HookKey& operator=(const HookKey&) = delete;

private:
    const wchar_t* subKey_;
};

bool ProcessAlive(DWORD pid);
// Whether this runs under Wine (for the differences docs/wine-notes.md lists).
bool UnderWine();

// A setup project holding body (and, unless body names its own, a RegAppPath of a test key), read
// as the uninstaller reads its own.
bool LoadTestProject(CSetupConfig& config, const std::wstring& folder, const std::wstring& body);
constexpr wchar_t kTestAppPathsKey[] = L"SOFTWARE\\VorlixTest\\AppPaths";

}  // namespace hook_tests
