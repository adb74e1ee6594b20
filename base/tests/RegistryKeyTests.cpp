#include "base/RegistryKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace
