/*
 * Implements the configuration tests' helpers. A global test environment brings up COM for the
 * test thread. PrivateTemp redirects TMP and TEMP to its own folder and restores the saved values
 * when it ends. ScopedTestKey makes a uniquely named key under a shared parent and deletes it at
 * the end of its scope. IsBracedGuidTempName checks a name against a fixed pattern one character
 * at a time.
 */
#include "config/tests/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include "base/DirectoryWalk.h"
#include "base/Owners.h"
#include "base/RegistryKey.h"

namespace config_tests {

namespace {

// The XML parser is reached through COM on the test thread, as on the uninstaller's UI thread.
class ComEnvironment : public testing::Environment {
public:
    void SetUp() override { ::CoInitialize(nullptr); }
    void TearDown() override { ::CoUninitialize(); }
};
// Registering during static initialization makes SetUp run before any test of the program and
// TearDown after all of them.
testing::Environment* const gComEnvironment = testing::AddGlobalTestEnvironment(new ComEnvironment);

std::wstring GetVariable(const wchar_t* name) {
    wchar_t value[1024];
    DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    // When the buffer is too small, GetEnvironmentVariableW returns the size it needs, so 1024 or
    // more means the value did not fit; that case and a missing variable both give an empty
    // string.
    return length && length < 1024 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

std::wstring SetupSourceFile(const wchar_t* name) { return std::wstring(UNINST_SETUP_SOURCE_DIR) + L"\\" + name; }

bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
    // These two bytes are the UTF-16 little-endian byte-order mark; the wchar_t units follow
    // unchanged.
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return testing_support::WriteFileBytes(path, bytes);
}

std::wstring XmlDocument(const std::wstring& body) { return L"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n" + body; }

PrivateTemp::PrivateTemp() : folder_(L"config-temp"), oldTmp_(GetVariable(L"TMP")), oldTemp_(GetVariable(L"TEMP")) {
    ::SetEnvironmentVariableW(L"TMP", folder_.Path().c_str());
    ::SetEnvironmentVariableW(L"TEMP", folder_.Path().c_str());
}

PrivateTemp::~PrivateTemp() {
    ::SetEnvironmentVariableW(L"TMP", oldTmp_.empty() ? nullptr : oldTmp_.c_str());
    ::SetEnvironmentVariableW(L"TEMP", oldTemp_.empty() ? nullptr : oldTemp_.c_str());
}

std::vector<std::wstring> PrivateTemp::Entries() const {
    std::vector<std::wstring> names;
    base::ForEachEntry(Path(), L"*", [&names](const std::wstring&, const WIN32_FIND_DATAW& found) {
        names.push_back(found.cFileName);
    });
    return names;
}

ScopedTestKey::ScopedTestKey(HKEY root, REGSAM view) : root_(root), view_(view) {
    // The process id and an atomically incremented counter keep names apart within a process and
    // across concurrent test processes, e.g. "1234-1", "1234-2".
    static LONG counter = 0;
    subKey_ = L"Software\\VorlixUninstTests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(::InterlockedIncrement(&counter));
    base::CRegistryKey().Create(root_, subKey_.c_str(), KEY_ALL_ACCESS | view_);
}

ScopedTestKey::~ScopedTestKey() {
    base::CRegistryKey parent;
    if (parent.Open(root_, L"Software\\VorlixUninstTests", KEY_ALL_ACCESS | view_) != ERROR_SUCCESS) return;
    std::wstring leaf = subKey_.substr(subKey_.find_last_of(L'\\') + 1);
    ::RegDeleteTreeW(parent.Get(), leaf.c_str());
    ::RegDeleteKeyExW(parent.Get(), leaf.c_str(), view_, 0);
    parent.Close();
    // The shared parent goes with the last test key (it fails while others exist).
    ::RegDeleteKeyExW(root_, L"Software\\VorlixUninstTests", view_, 0);
}

bool ScopedTestKey::SetString(const wchar_t* name, const std::wstring& value, DWORD type) {
    base::CRegistryKey key;
    return key.Open(root_, subKey_.c_str(), KEY_SET_VALUE | view_) == ERROR_SUCCESS &&
           key.SetValue(name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
}

bool IsBracedGuidTempName(const std::wstring& name) {
    // A 'U' accepts 0-9 and A-F, an 'l' accepts 0-9 and a-f, and any other pattern character must
    // match exactly; the length check keeps the loop inside both strings.
    static const wchar_t kPattern[] = L"{UUUUUUUU-UUUU-llll-UUUU-UUUUUUUUUUUU}.tmp";
    if (name.size() != wcslen(kPattern)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        wchar_t p = kPattern[i], c = name[i];
        if (p == L'U') {
            if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
        } else if (p == L'l') {
            if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
        } else if (p != c) {
            return false;
        }
    }
    return true;
}

}  // namespace config_tests
