#pragma once
// Helpers of the configuration tests: files of the shipped configuration, XML written on the
// fly, a private temporary directory, registry keys of our own.
#include <windows.h>

#include <string>
#include <vector>

#include "base/testsupport/TestSupport.h"

namespace config_tests {

// A file of resources/setup/ in the source tree.
std::wstring SetupSourceFile(const wchar_t* name);
// Writes text as UTF-16 with a byte-order mark (the shipped files' form).
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);
// An XML document with the UTF-16 declaration.
std::wstring XmlDocument(const std::wstring& body);

// Points TMP and TEMP at a folder of its own for the scope, so the temporary names a test makes
// can be listed without seeing other tests' names.
class PrivateTemp {
public:
    PrivateTemp();
    ~PrivateTemp();
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    const std::wstring& Path() const { return folder_.Path(); }  // ends in a backslash
    std::vector<std::wstring> Entries() const;                   // names directly inside

private:
    testing_support::TempFolder folder_;
    std::wstring oldTmp_, oldTemp_;
};

// A fresh key below Software\VorlixUninstTests of root (in the given registry view), deleted
// with everything below it at the end of the scope.
class ScopedTestKey {
public:
    explicit ScopedTestKey(HKEY root = HKEY_CURRENT_USER, REGSAM view = 0);
    ~ScopedTestKey();
    ScopedTestKey(const ScopedTestKey&) = delete;
    ScopedTestKey& operator=(const ScopedTestKey&) = delete;
    const std::wstring& SubKey() const { return subKey_; }
    bool SetString(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ);

private:
    HKEY root_;
    REGSAM view_;
    std::wstring subKey_;
};

// "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}.tmp" with upper-case hexadecimal digits except in
// the third group.
bool IsBracedGuidTempName(const std::wstring& name);

}  // namespace config_tests
