#include "base/RegistryKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "base/testsupport/TestSupport.h"

namespace {

using base::CRegistryKey;

constexpr wchar_t kTestRoot[] = L"Software\\VorlixUninstTests";

// A key of the test's own under HKCU, removed with everything below it at the end.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique per process and test, so parallel runs never share a key.
        wchar_t name[160];
        _snwprintf(name, 159, L"%s\\RegistryKey-%lu-%hs", kTestRoot, ::GetCurrentProcessId(),
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        name[159] = L'\0';
        path_ = name;
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);  // only when no other test's key is left in it
    }
    std::wstring path_;
};

TEST_F(RegistryKeyTest, OpenAnswersTheApiErrorAndCreateMakesTheKey) {
    CRegistryKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key);
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_TRUE(key);
    key.Close();
    EXPECT_FALSE(key);

    CRegistryKey narrow;
    std::string narrowPath(path_.begin(), path_.end());  // ASCII only
    EXPECT_EQ(narrow.Open(HKEY_CURRENT_USER, narrowPath.c_str(), KEY_READ), ERROR_SUCCESS);
    // A failed open leaves nothing held, not the key held before.
    EXPECT_EQ(narrow.Open(HKEY_CURRENT_USER, (path_ + L"\\missing").c_str(), KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(narrow);
}

TEST_F(RegistryKeyTest, MovesOwnershipAndClosesOnce) {
    CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    HKEY raw = key.Get();
    CRegistryKey moved(std::move(key));
    EXPECT_FALSE(key);
    EXPECT_EQ(moved.Get(), raw);
    CRegistryKey assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Get(), raw);
    EXPECT_EQ(assigned.SetString(L"still", L"open"), ERROR_SUCCESS);
    HKEY detached = assigned.Detach();
    EXPECT_FALSE(assigned);
    EXPECT_EQ(::RegCloseKey(detached), ERROR_SUCCESS);
}

TEST_F(RegistryKeyTest, QueryStringReadsWhatFitsAndSaysWhyNot) {
    CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"bare", L"C:\\Vorlix"), ERROR_SUCCESS);  // stored without its NUL
    const wchar_t terminated[] = L"abc";
    ASSERT_EQ(key.SetValue(L"terminated", REG_EXPAND_SZ, terminated, sizeof terminated), ERROR_SUCCESS);
    const wchar_t early[] = L"ab\0cd";
    ASSERT_EQ(key.SetValue(L"early", REG_SZ, early, sizeof early), ERROR_SUCCESS);
    DWORD number = 7;
    ASSERT_EQ(key.SetValue(L"number", REG_DWORD, &number, sizeof number), ERROR_SUCCESS);

    const struct {
        const wchar_t* name;
        DWORD maxBytes;
        LONG status;
        DWORD type;
        const wchar_t* value;  // when read
    } cases[] = {
        {L"bare", 20, ERROR_SUCCESS, REG_SZ, L"C:\\Vorlix"},  // Wine stores a terminator; Windows does not
        {L"bare", 16, ERROR_MORE_DATA, REG_SZ, nullptr},
        {L"terminated", 8, ERROR_SUCCESS, REG_EXPAND_SZ, L"abc"},
        {L"terminated", 6, ERROR_MORE_DATA, REG_EXPAND_SZ, nullptr},
        {L"early", 260, ERROR_SUCCESS, REG_SZ, L"ab"},
        {L"number", 260, ERROR_UNSUPPORTED_TYPE, REG_DWORD, nullptr},
        {L"missing", 260, ERROR_FILE_NOT_FOUND, REG_NONE, nullptr},
    };
    for (const auto& c : cases) {
        std::wstring value = L"unchanged";
        DWORD type = REG_NONE;
        EXPECT_EQ(key.QueryString(c.name, value, c.maxBytes, &type), c.status) << c.name << " " << c.maxBytes;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(value, c.value ? c.value : L"unchanged") << c.name << " " << c.maxBytes;
    }
}

TEST_F(RegistryKeyTest, EnumeratesAndDeletesValueNames) {
    CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"first", L"1"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"second-long-name", L"2"), ERROR_SUCCESS);

    std::wstring name;
    std::wstring names;
    DWORD index = 0;
    for (; key.EnumValueName(index, name, 260) == ERROR_SUCCESS; ++index) names += name + L";";
    EXPECT_EQ(index, 2u);
    EXPECT_NE(names.find(L"first;"), std::wstring::npos);
    EXPECT_NE(names.find(L"second-long-name;"), std::wstring::npos);
    // The limit counts the terminator, as the API does; a longer name is refused, not cut short.
    std::wstring fitting;
    int refused = 0;
    for (DWORD i = 0; i < 2; ++i) {
        name.clear();
        LONG status = key.EnumValueName(i, name, 6);
        if (status == ERROR_SUCCESS) fitting += name;
        if (status == ERROR_MORE_DATA && name.empty()) ++refused;
    }
    EXPECT_EQ(fitting, L"first");
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(key.EnumValueName(2, name, 260), ERROR_NO_MORE_ITEMS);

    // With the data: its type and exactly its stored bytes; more than maxBytes is refused.
    DWORD number = 0x01020304;
    ASSERT_EQ(key.SetValue(L"number", REG_DWORD, &number, sizeof number), ERROR_SUCCESS);
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    bool seen = false;
    for (DWORD i = 0; key.EnumValue(i, name, 260, type, data, 64) == ERROR_SUCCESS; ++i) {
        if (name != L"number") continue;
        seen = true;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        ASSERT_EQ(data.size(), sizeof number);
        EXPECT_EQ(memcmp(data.data(), &number, sizeof number), 0);
        EXPECT_EQ(key.EnumValue(i, name, 260, type, data, 3), ERROR_MORE_DATA);
    }
    EXPECT_TRUE(seen);
    ASSERT_EQ(key.DeleteValue(L"number"), ERROR_SUCCESS);

    EXPECT_EQ(key.DeleteValue(L"first"), ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue(L"first"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.EnumValueName(0, name, 260), ERROR_SUCCESS);
    EXPECT_EQ(name, L"second-long-name");
    EXPECT_EQ(key.EnumValueName(1, name, 260), ERROR_NO_MORE_ITEMS);
}

// Keys that are links and keys that only hold a value named as a link's, each judged by what it is;
// what a link names is never written through.
TEST_F(RegistryKeyTest, ALinkIsToldByTheKeyItselfNotByTheNameOfAValue) {
    const std::wstring target = path_ + L"\\target";
    CRegistryKey targetKey;
    ASSERT_EQ(targetKey.Create(HKEY_CURRENT_USER, target.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(targetKey.SetString(L"keep", L"user data"), ERROR_SUCCESS);
    const std::wstring targetName = testing_support::RegistryKernelName(targetKey.Get());
    ASSERT_FALSE(targetName.empty());
    const std::wstring missingName = targetName + L"-missing";

    const struct {
        const wchar_t* name;
        bool link;                  // made as a link (REG_OPTION_CREATE_LINK) naming *names
        DWORD valueType;            // a plain key's "SymbolicLinkValue"; REG_NONE: no such value
        const std::wstring* names;  // the key that value names
    } cases[] = {
        {L"plain", false, REG_NONE, nullptr},
        {L"plain-with-link-value", false, REG_LINK, &targetName},
        {L"plain-with-text-value", false, REG_SZ, &targetName},
        {L"link", true, REG_LINK, &targetName},
        {L"dangling-link", true, REG_LINK, &missingName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(base::WideToUtf8(c.name));
        const std::wstring subKey = path_ + L"\\" + c.name;
        struct Remove {  // as itself, also when the case stops early: a link left would lead the clean-up astray
            std::wstring subKey;
            ~Remove() { testing_support::DeleteRegistryKeyItself(HKEY_CURRENT_USER, 0, subKey.c_str()); }
        } remove{subKey};
        if (c.link) {
            ASSERT_TRUE(testing_support::MakeRegistryLink(HKEY_CURRENT_USER, 0, subKey.c_str(), *c.names));
        } else {
            CRegistryKey made;
            ASSERT_EQ(made.Create(HKEY_CURRENT_USER, subKey.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
            if (c.valueType != REG_NONE) {
                ASSERT_EQ(made.SetValue(L"SymbolicLinkValue", c.valueType, c.names->data(),
                                        static_cast<DWORD>(c.names->size() * sizeof(wchar_t))),
                          ERROR_SUCCESS);
            }
        }

        CRegistryKey itself;
        ASSERT_EQ(itself.Open(HKEY_CURRENT_USER, subKey.c_str(), KEY_QUERY_VALUE, REG_OPTION_OPEN_LINK), ERROR_SUCCESS);
        EXPECT_EQ(itself.IsLink(), c.link);
        itself.Close();

        CRegistryKey opened;
        EXPECT_EQ(opened.OpenNoLink(HKEY_CURRENT_USER, subKey.c_str(), KEY_SET_VALUE),
                  c.link ? CRegistryKey::kLinkRefused : ERROR_SUCCESS);
        EXPECT_EQ(static_cast<bool>(opened), !c.link);
        CRegistryKey created;
        EXPECT_EQ(created.CreateNoLink(HKEY_CURRENT_USER, subKey.c_str(), KEY_SET_VALUE),
                  c.link ? CRegistryKey::kLinkRefused : ERROR_SUCCESS);
        // A key opened as itself takes the write; a refused link takes none, and its target none.
        if (created) {
            EXPECT_EQ(created.SetString(L"written", L"here"), ERROR_SUCCESS);
        }
        std::wstring written;
        EXPECT_EQ(targetKey.QueryString(L"written", written, 64), ERROR_FILE_NOT_FOUND);
        testing_support::DeleteRegistryKeyItself(HKEY_CURRENT_USER, 0, subKey.c_str());
        EXPECT_EQ(itself.Open(HKEY_CURRENT_USER, subKey.c_str(), KEY_QUERY_VALUE, REG_OPTION_OPEN_LINK),
                  ERROR_FILE_NOT_FOUND);
    }
    std::wstring kept;
    EXPECT_EQ(targetKey.QueryString(L"keep", kept, 64), ERROR_SUCCESS);
    EXPECT_EQ(kept, L"user data");
}

}  // namespace
