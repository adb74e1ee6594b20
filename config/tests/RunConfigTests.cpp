/*
 * Checks the helpers that read the install directory and the channel id from the registry and
 * format a file's version as text. Registry tests write values of chosen types and lengths under a
 * throwaway key from ScopedTestKey and check which ones ReadInstallDirFrom and ReadChannelIdFrom
 * accept. The install directory must be a REG_SZ naming an existing directory that fits with its
 * terminator in 260 characters. For HKLM it is read only from the registry view the caller names.
 * Version tests use small libraries built beside the executable and compare string-table versions
 * with fixed version numbers.
 */
#include "config/RunConfig.h"

#include <gtest/gtest.h>

#include "base/SystemInfo.h"
#include "config/tests/ConfigTestSupport.h"

namespace {

using config_tests::ScopedTestKey;

// Test libraries are built into the test executable's folder, so a file name is appended to that
// folder's path.
std::wstring TestLibrary(const wchar_t* name) { return testing_support::ExecutableDirectory() + name; }

TEST(RunConfig, InstallDirectory) {
    testing_support::TempFolder folder(L"install");
    // An existing directory whose path is exactly 200 characters.
    std::wstring dir = folder.Path() + L"Vorlix";
    // Pads the name with 'w' until the whole path is 200 characters; for example, a 150-character
    // folder path plus the 6-character name gets 44 more.
    dir += std::wstring(200 - dir.size(), L'w');
    ASSERT_EQ(dir.size(), 200u);
    ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));

    ScopedTestKey key;
    // subKey points into the key's own string, so it stays valid only while key lives.
    const wchar_t* subKey = key.SubKey().c_str();
    std::wstring out;
    // The key exists but has no "path" value yet.
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));  // no value

    ASSERT_TRUE(key.SetString(L"path", dir));
    EXPECT_TRUE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));
    EXPECT_EQ(out, dir);

    ASSERT_TRUE(key.SetString(L"path", dir + L"\\missing"));
    // The value is read but names no existing directory, so the call fails.
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));
    ASSERT_TRUE(key.SetString(L"path", dir, REG_EXPAND_SZ));
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));  // another type
    ASSERT_TRUE(key.SetString(L"path", std::wstring(259, L'a')));
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));  // read, but no such directory
    EXPECT_EQ(out.size(), 259u);
    out = L"before";
    ASSERT_TRUE(key.SetString(L"path", std::wstring(260, L'a')));  // no room for the terminator
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));
    // When the value is too long, out is left untouched, unlike the 259-character case, where it
    // was filled before the directory check failed.
    EXPECT_EQ(out, L"before");
    ASSERT_TRUE(key.SetString(L"path", L""));
    // An empty path is refused, and so is a subkey that does not exist.
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, subKey, 0, out));
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_CURRENT_USER, (key.SubKey() + L"\\none").c_str(), 0, out));
}

// The product's 32-bit installer writes HKLM in the 32-bit view; the 64-bit test build must
// read that view too, and only that one.
TEST(RunConfig, InstallDirectoryComesFromThe32BitView) {
    testing_support::TempFolder dir32(L"view32"), dir64(L"view64");
    ScopedTestKey key32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), key64(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    ASSERT_TRUE(key32.SetString(L"path", dir32.Path()));
    std::wstring out;
    // key32 was created in the 32-bit view, so the 32-bit read finds it, while the 64-bit read
    // looks at a different key and fails.
    EXPECT_TRUE(ReadInstallDirFrom(HKEY_LOCAL_MACHINE, key32.SubKey().c_str(), KEY_WOW64_32KEY, out));
    EXPECT_EQ(out, dir32.Path());
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_LOCAL_MACHINE, key32.SubKey().c_str(), KEY_WOW64_64KEY, out));
    ASSERT_TRUE(key64.SetString(L"path", dir64.Path()));
    // A value written only in the 64-bit view is not seen when reading the 32-bit view.
    EXPECT_FALSE(ReadInstallDirFrom(HKEY_LOCAL_MACHINE, key64.SubKey().c_str(), KEY_WOW64_32KEY, out));
}

TEST(RunConfig, ChannelIdIsTrimmed) {
    ScopedTestKey key;
    // With no "pid" value the id is the empty string.
    EXPECT_EQ(ReadChannelIdFrom(HKEY_CURRENT_USER, key.SubKey().c_str()), L"");
    const struct {
        const wchar_t* stored;
        const wchar_t* id;
    } cases[] = {{L"  vx_2031 \n", L"vx_2031"},
                 {L"\t\r\v\f ch 7 \n", L"ch 7"},
                 {L"plain", L"plain"},
                 {L" \n ", L""},
                 {L"\x3000wide\x3000", L"wide"}};  // U+3000: ideographic space
    // Every kind of whitespace tried is cut from both ends, including tab, vertical tab, form
    // feed, newline and U+3000, while inner spaces such as in "ch 7" stay.
    for (const auto& c : cases) {
        ASSERT_TRUE(key.SetString(L"pid", c.stored));
        EXPECT_EQ(ReadChannelIdFrom(HKEY_CURRENT_USER, key.SubKey().c_str()), c.id) << base::WideToUtf8(c.stored);
    }
    ASSERT_TRUE(key.SetString(L"pid", L"abc", REG_EXPAND_SZ));
    // A REG_EXPAND_SZ value is ignored and yields the empty id, as if no value were present.
    EXPECT_EQ(ReadChannelIdFrom(HKEY_CURRENT_USER, key.SubKey().c_str()), L"");
}

TEST(RunConfig, VersionText) {
    const struct {
        const wchar_t* file;
        const wchar_t* fromString;  // 32-bit Windows 10
        const wchar_t* fromFixed;   // everywhere else
    } cases[] = {
        {L"version-strings.dll", L"1.2.3.4", L"5.6.7.8"},
        {L"version-second-translation.dll", L"2.0.0.9", L"5.6.7.8"},
        {L"version-blank-string.dll", L"5.6.7.8", L"5.6.7.8"},
        {L"version-unbounded-string.dll", L"1.2", L"5.6.7.8"},  // no further than its declared length
    };
    // With true the version comes from the string table and with false from the fixed numbers. The
    // blank-string library shows that an empty version string falls back to the fixed numbers.
    for (const auto& c : cases) {
        std::wstring out;
        EXPECT_TRUE(GetFileVersionText(TestLibrary(c.file).c_str(), out, true));
        EXPECT_EQ(out, c.fromString) << base::WideToUtf8(c.file);
        EXPECT_TRUE(GetFileVersionText(TestLibrary(c.file).c_str(), out, false));
        EXPECT_EQ(out, c.fromFixed) << base::WideToUtf8(c.file);
    }

    // The test prefix is 64-bit Windows 10: the fixed numbers count.
    ASSERT_TRUE(IsWindows10OrLater() && Is64BitSystem());
    std::wstring out;
    EXPECT_TRUE(GetFileVersionText(TestLibrary(L"version-strings.dll").c_str(), out));
    EXPECT_EQ(out, L"5.6.7.8");

    out = L"unchanged";
    EXPECT_FALSE(GetFileVersionText(TestLibrary(L"fake-engine\\7z.dll").c_str(), out));  // no version resource
    EXPECT_FALSE(GetFileVersionText(TestLibrary(L"missing.dll").c_str(), out, true));
    EXPECT_FALSE(GetFileVersionText(nullptr, out));
    // None of the failing calls wrote to out.
    EXPECT_EQ(out, L"unchanged");
}

}  // namespace
