/*
 * Checks CXMLArchive, which opens an XML file and selects elements by a path of tag names
 * separated by slashes or backslashes. It also checks the item and list types the archive hands
 * out, and ParseXmlInt. Open must succeed before SelectList or SelectItem find anything. A list's
 * Item gives a CXMLArchiveItem that reads attributes as strings or integers and falls back to a
 * default when one is absent. Each document is written as UTF-16 into the fixture's temporary
 * folder, and a failed open leaves the archive with no document.
 */
#include "config/XMLArchive.h"

#include <gtest/gtest.h>

#include "config/tests/ConfigTestSupport.h"

namespace {

using config_tests::WriteUtf16File;
using config_tests::XmlDocument;

class XMLArchiveTest : public testing::Test {
protected:
    // Opens a document made of body; fails the test when it does not open.
    void Open(const std::wstring& body) {
        path_ = folder_.Path() + L"doc.xml";
        ASSERT_TRUE(WriteUtf16File(path_, XmlDocument(body)));
        ASSERT_EQ(archive_.Open(path_.c_str()), S_OK);
    }
    // Joins the Name attribute of every item with commas so a whole selection can be compared as
    // one string; an item without Name adds an empty entry.
    static std::wstring Names(const CXMLArchiveItemList& list) {
        std::wstring names;
        for (int i = 0; i < list.Count(); ++i) {
            std::wstring name;
            list.Item(i).GetString(L"Name", name);
            names += (i ? L"," : L"") + name;
        }
        return names;
    }

    testing_support::TempFolder folder_{L"xml"};
    std::wstring path_;
    CXMLArchive archive_;
};

TEST_F(XMLArchiveTest, PathLookupTakesTheFirstMatchAtEachLevelAndSearchesAtAnyDepth) {
    Open(
        LR"(<Setup>
  <CloseAllPrograms>
    <Program Name="a"/>
    <Group><Program Name="b"/></Group>
  </CloseAllPrograms>
  <CloseAllPrograms><Program Name="second-section"/></CloseAllPrograms>
  <CallProgramOnUninst><Other><Program Name="deep"/></Other></CallProgramOnUninst>
  <program Name="lower-case"/>
</Setup>)");
    struct {
        const wchar_t* path;
        const wchar_t* names;
    } cases[] = {
        {L"Setup/CloseAllPrograms/Program", L"a,b"},  // the first section only, nested items too
        {L"Setup\\CloseAllPrograms\\Program", L"a,b"},
        {L"Setup/CallProgramOnUninst/Program", L"deep"},
        {L"Setup/Program", L"a,b,second-section,deep"},
        {L"Setup/program", L"lower-case"},  // tag case matters
        {L"setup/Program", L""},
        {L"Setup/CloseAllPrograms/Program/", L"a,b"},  // an empty name ends the path
        {L"/Setup/Program", L""},
        {L"Setup/*", L""},  // the DOM's wildcard is no tag name
        {L"Setup/Missing/Program", L""},
        {L"", L""},
    };
    // At each inner level only the first matching child is followed, but the last tag matches at
    // any depth beneath it. That is why "Setup/Program" reaches items in both CloseAllPrograms
    // sections and in CallProgramOnUninst, in document order.
    for (const auto& c : cases) EXPECT_EQ(Names(archive_.SelectList(c.path)), c.names) << base::WideToUtf8(c.path);
    EXPECT_EQ(archive_.SelectList(L"Setup/Missing/Program").Count(), 0);
    // A single tag names the elements themselves ("Setup//Program" ends after "Setup").
    EXPECT_EQ(archive_.SelectList(L"Setup").Count(), 1);
    EXPECT_EQ(archive_.SelectList(L"Setup//Program").Count(), 1);
}

TEST_F(XMLArchiveTest, EmptySectionGivesTheEmptyListAndItemsOutsideTheListAreEmpty) {
    Open(
        L"<Setup><CloseAllPrograms></CloseAllPrograms><CallProgramOnUninst><Program Name=\"x\"/>"
        L"</CallProgramOnUninst></Setup>");
    CXMLArchiveItemList empty = archive_.SelectList(L"Setup/CloseAllPrograms/Program");
    EXPECT_EQ(empty.Count(), 0);
    // An empty list still answers Item and SubList, giving an empty item and an empty list.
    EXPECT_TRUE(empty.Item(0).IsEmpty());
    EXPECT_EQ(empty.SubList(0, L"Program").Count(), 0);

    CXMLArchiveItemList list = archive_.SelectList(L"Setup/CallProgramOnUninst/Program");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.Item(0).IsEmpty());
    EXPECT_EQ(list.Item(0).Depth(), 3);  // Program < CallProgramOnUninst < Setup < document
    // Indexes outside 0..Count()-1 yield an empty item rather than an error.
    EXPECT_TRUE(list.Item(-1).IsEmpty());
    EXPECT_TRUE(list.Item(1).IsEmpty());
    EXPECT_TRUE(archive_.SelectItem(L"Setup/Nothing").IsEmpty());

    // Copies share the element and outlive the list they came from.
    CXMLArchiveItem copy = list.Item(0);
    CXMLArchiveItem assigned;
    assigned = copy;
    // The list is replaced before the read, so the read relies on the copied item alone.
    list = CXMLArchiveItemList();
    std::wstring name;
    EXPECT_TRUE(assigned.GetString(L"Name", name));
    EXPECT_EQ(name, L"x");
}

TEST_F(XMLArchiveTest, PathLengthLimit) {
    Open(L"<Setup><A Name=\"a\"/></Setup>");
    std::wstring padded = L"Setup/A" + std::wstring(2048 - 7, L'/');  // 2048 characters
    // The trailing slashes are empty names that end the path, so the 2048-character path still
    // selects A. One more character takes it past the limit and nothing is selected.
    EXPECT_EQ(archive_.SelectList(padded.c_str()).Count(), 1);
    padded.push_back(L'/');
    EXPECT_EQ(archive_.SelectList(padded.c_str()).Count(), 0);
    EXPECT_EQ(archive_.SelectList(nullptr).Count(), 0);
}

TEST_F(XMLArchiveTest, AttributeReads) {
    Open(
        LR"(<Setup><Main Text="hello" Empty="" Hex="0x1F" Blank=" 42" Long="0x123456789" Mixed="12abc"
                    Neg="-17" Upper="0X0a" HexTail="0x7Fzz" NoDigits="0xg1"/></Setup>)");
    CXMLArchiveItem item = archive_.SelectItem(L"Setup/Main");
    ASSERT_FALSE(item.IsEmpty());

    std::wstring text = L"unchanged";
    // GetString reports whether the attribute exists. A missing one takes the default, or the
    // empty string when no default is given, while an empty attribute name leaves the output
    // untouched.
    EXPECT_TRUE(item.GetString(L"Text", text, L"default"));
    EXPECT_EQ(text, L"hello");
    EXPECT_TRUE(item.GetString(L"Empty", text, L"default"));  // present but empty differs from missing
    EXPECT_EQ(text, L"");
    EXPECT_FALSE(item.GetString(L"Missing", text, L"default"));
    EXPECT_EQ(text, L"default");
    text = L"x";
    EXPECT_FALSE(item.GetString(L"Missing", text));
    EXPECT_EQ(text, L"");
    text = L"kept";
    EXPECT_FALSE(item.GetString(L"", text, L"default"));
    EXPECT_EQ(text, L"kept");
    // An empty item behaves like a missing attribute and yields the default.
    EXPECT_FALSE(CXMLArchiveItem().GetString(L"Text", text, L"d"));
    EXPECT_EQ(text, L"d");

    const struct {
        const wchar_t* name;
        int value;
    } ints[] = {{L"Hex", 31},  {L"Blank", 42}, {L"Long", 0},      {L"Mixed", 12},  {L"Empty", 0},
                {L"Neg", -17}, {L"Upper", 10}, {L"HexTail", 127}, {L"NoDigits", 0}};
    for (const auto& c : ints) {
        int value = -999;
        // GetInt returns true whenever the attribute exists, even when its text gives 0.
        EXPECT_TRUE(item.GetInt(c.name, value, 5)) << base::WideToUtf8(c.name);
        EXPECT_EQ(value, c.value) << base::WideToUtf8(c.name);
    }
    int value = 0;
    EXPECT_FALSE(item.GetInt(L"Missing", value, 360));
    EXPECT_EQ(value, 360);
    value = 7;
    // An empty attribute name leaves value unchanged instead of applying the default.
    EXPECT_FALSE(item.GetInt(L"", value, 360));
    EXPECT_EQ(value, 7);
}

TEST(ParseXmlInt, ConversionRules) {
    const struct {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"", 0},
        {L"   ", 0},
        {L" \t 42", 42},
        {L"+8", 8},
        {L"-8", -8},
        {L"- 8", 0},
        {L"\n5", 0},
        {L"0x1F", 31},
        {L"0X1f", 31},
        {L"0x", 0},
        {L"0x1", 1},
        {L"0xFFFFFFFF", -1},
        {L"0x7FFFFFFF", 0x7FFFFFFF},
        {L"0x123456789", 0},
        {L"  0x10", 16},
        {L"0x-1", 0},
        {L"2147483647", 2147483647},
        {L"2147483648", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"-99999999999999999999", -2147483647 - 1},
        {L"99999999999999999999", 2147483647},
        {L"12abc", 12},
        {L"abc", 0},
        {L"007", 7},
        {L"1 2", 1},
    };
    // Decimal text clamps to the int range, while hex text beyond 32 bits becomes 0 and hex up to
    // 0xFFFFFFFF wraps, so "0xFFFFFFFF" gives -1. Spaces and tabs are skipped before the number
    // but a newline is not, and a sign must touch its digits.
    for (const auto& c : cases) EXPECT_EQ(ParseXmlInt(c.text), c.value) << base::WideToUtf8(c.text);
    // A null pointer gives 0.
    EXPECT_EQ(ParseXmlInt(nullptr), 0);
}

TEST_F(XMLArchiveTest, OpenFailures) {
    CXMLArchive archive;
    // A missing file gives E_FAIL and leaves the archive closed.
    EXPECT_EQ(archive.Open((folder_.Path() + L"missing.xml").c_str()), E_FAIL);
    EXPECT_FALSE(archive.IsOpen());

    std::wstring garbage = folder_.Path() + L"garbage.xml";
    ASSERT_TRUE(testing_support::WriteFileBytes(garbage, std::string("\x01\x02not xml <<<", 14)));
    EXPECT_EQ(archive.Open(garbage.c_str()), E_FAIL);
    // After a failed open nothing can be selected.
    EXPECT_EQ(archive.SelectList(L"Setup/Main").Count(), 0);

    // A failed open drops the document opened before it.
    Open(L"<Setup><Main/></Setup>");
    EXPECT_EQ(archive_.SelectList(L"Setup/Main").Count(), 1);
    EXPECT_EQ(archive_.Open(garbage.c_str()), E_FAIL);
    EXPECT_EQ(archive_.SelectList(L"Setup/Main").Count(), 0);
}

}  // namespace
