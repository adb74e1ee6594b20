/*
 * Checks how CUninstallRootDirList loads directory and file names from an XML file or a module
 * resource, and how lookups, indexed reads and removal behave afterwards. Each test builds a fresh
 * list and loads it before reading it through GetCount, GetAt, Contains and Remove. The shipped
 * list comes from the setup sources via SetupSourceFile, and the other cases write small UTF-16
 * documents into a temporary folder. A failed load leaves earlier contents in place, while a
 * readable file without the expected sections empties the list.
 */
#include "config/UninstallRootDirList.h"

#include <gtest/gtest.h>

#include "config/tests/ConfigTestSupport.h"

namespace {

using config_tests::SetupSourceFile;

TEST(RootDirList, ShippedListHasFortyEntries) {
    CUninstallRootDirList list;
    ASSERT_TRUE(list.LoadFromFile(SetupSourceFile(L"UninstallRootDirFileList.xml").c_str()));
    EXPECT_EQ(list.GetCount(), 40);  // 8 directories, 33 file items with one name twice

    int directories = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        RootDirEntry entry{};
        ASSERT_TRUE(list.GetAt(i, &entry));
        // Kind 1 marks an entry from a Dir section and kind 0 one from a File section, as the
        // second test's expectations show, so counting the ones gives the 8 directories.
        directories += entry.kind == 1;
        EXPECT_TRUE(entry.kind == 0 || entry.kind == 1);
    }
    EXPECT_EQ(directories, 8);
    for (const wchar_t* name :
         {L"game", L"locales", L"plugin", L"provider", L"resources", L"swiftshader", L"utils", L"update",
          L"vuzezira.exe", L"web_helper.exe", L"Uninstall.exe", L"config.set", L"product"})
        EXPECT_TRUE(list.Contains(name)) << base::WideToUtf8(name);

    // Case does not matter.
    EXPECT_TRUE(list.Contains(L"VUZEZIRA.EXE"));
    EXPECT_TRUE(list.Contains(L"Vuzezira.Exe"));
    EXPECT_TRUE(list.Contains(L"UTILS"));
    // A prefix of a listed name is not a match, because names are compared whole.
    EXPECT_FALSE(list.Contains(L"vuzezira.ex"));
    EXPECT_FALSE(list.Contains(L"user-notes.txt"));
    // A null name is answered with false rather than failing.
    EXPECT_FALSE(list.Contains(nullptr));
}

TEST(RootDirList, SectionsDuplicatesAndMissingNames) {
    testing_support::TempFolder folder(L"rootlist");
    std::wstring path = folder.Path() + L"list.xml";
    // The document holds seven items but only five distinct names ignoring case: "Both"/"both" and
    // "a.txt"/"A.TXT" occur twice, one item sits inside a Nested element and one has no Name at
    // all.
    ASSERT_TRUE(config_tests::WriteUtf16File(path, config_tests::XmlDocument(LR"(<RootDirFiles>
  <Dir><Item Name="Both"/><Item Name="docs" optional="1"/><Nested><Item Name="deep"/></Nested></Dir>
  <File><Item Name="both"/><Item Name="a.txt" optional="0x2"/><Item optional="3"/><Item Name="A.TXT"/></File>
</RootDirFiles>)")));
    CUninstallRootDirList list;
    ASSERT_TRUE(list.LoadFromFile(path.c_str()));
    ASSERT_EQ(list.GetCount(), 5);

    // Key order (upper-cased names, by code unit); the later occurrence wins, "File" is read last.
    const struct {
        const wchar_t* name;
        int kind, optional;
    } expected[] = {{L"", 0, 3}, {L"A.TXT", 0, 0}, {L"both", 0, 0}, {L"deep", 1, 0}, {L"docs", 1, 1}};
    for (int i = 0; i < 5; ++i) {
        RootDirEntry entry{};
        ASSERT_TRUE(list.GetAt(i, &entry));
        EXPECT_STREQ(entry.name, expected[i].name) << i;
        EXPECT_EQ(entry.kind, expected[i].kind) << i;
        EXPECT_EQ(entry.optional, expected[i].optional) << i;
    }
    EXPECT_TRUE(list.Contains(L""));  // the item without a name
    RootDirEntry entry{};
    // Indexes must lie in 0..GetCount()-1, and a null output pointer is refused.
    EXPECT_FALSE(list.GetAt(5, &entry));
    EXPECT_FALSE(list.GetAt(-1, &entry));
    EXPECT_FALSE(list.GetAt(0, nullptr));

    // Removal ignores case, so "BoTh" takes out the entry stored as "both".
    EXPECT_TRUE(list.Remove(L"BoTh"));
    // A name absent from the list still yields true; only a null name yields false.
    EXPECT_TRUE(list.Remove(L"not there"));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_FALSE(list.Contains(L"both"));
    EXPECT_EQ(list.GetCount(), 4);
    // With "both" gone the keys are "", "A.TXT", "DEEP", "DOCS", so later entries shift down and
    // index 2 now holds "deep".
    ASSERT_TRUE(list.GetAt(2, &entry));
    EXPECT_STREQ(entry.name, L"deep");
}

TEST(RootDirList, UnreadableFilesKeepTheListAsItWas) {
    testing_support::TempFolder folder(L"rootlist-bad");
    CUninstallRootDirList list;
    // The list is loaded first so the failures below have contents to preserve.
    ASSERT_TRUE(list.LoadFromFile(SetupSourceFile(L"UninstallRootDirFileList.xml").c_str()));

    std::wstring garbage = folder.Path() + L"garbage.xml";
    // The markup is cut off inside an unclosed Item tag.
    ASSERT_TRUE(testing_support::WriteFileBytes(garbage, "<RootDirFiles><Dir><Item Name=\"x\""));
    EXPECT_FALSE(list.LoadFromFile(garbage.c_str()));
    EXPECT_FALSE(list.LoadFromFile((folder.Path() + L"missing.xml").c_str()));
    EXPECT_FALSE(list.LoadFromFile(nullptr));
    // Three failed loads in a row left the 40 entries from the first load untouched.
    EXPECT_EQ(list.GetCount(), 40);

    // A readable file without the sections empties the list.
    std::wstring other = folder.Path() + L"other.xml";
    ASSERT_TRUE(config_tests::WriteUtf16File(other, config_tests::XmlDocument(L"<Other><Item Name=\"x\"/></Other>")));
    EXPECT_TRUE(list.LoadFromFile(other.c_str()));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(RootDirList, LoadsFromAResource) {
    // temp is checked after the load to confirm that the resource's temporary copy was removed.
    config_tests::PrivateTemp temp;
    CUninstallRootDirList list;
    // Resource 211 of type ROOTDIRLIST in the test executable is expected to yield the same 40
    // entries as the shipped file.
    ASSERT_TRUE(list.LoadFromResource(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(211), L"ROOTDIRLIST"));
    EXPECT_EQ(list.GetCount(), 40);
    EXPECT_TRUE(temp.Entries().empty());  // the temporary copy is gone
    // No resource 299 exists, and the failed load keeps the earlier 40 entries.
    EXPECT_FALSE(list.LoadFromResource(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(299), L"ROOTDIRLIST"));
    EXPECT_EQ(list.GetCount(), 40);
}

}  // namespace
