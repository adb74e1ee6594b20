#include "app/runmode/CommandParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>

#include "base/Module.h"
#include "base/testsupport/TestEnvironment.h"
#include "base/testsupport/TestSupport.h"

using base::WideToUtf8;

namespace {

class CommandParserTest : public ::testing::Test {
protected:
    void SetUp() override { _wsetlocale(LC_ALL, L"chs"); }
    CCommandParser parser;
};

struct SwitchCase {
    const wchar_t* commandLine;
    std::vector<std::pair<std::wstring, std::wstring>> expected;  // the whole map, in key order
};

TEST_F(CommandParserTest, BuildsTheSwitchMap) {
    const SwitchCase cases[] = {
        {L"/s", {{L"/S", L""}}},
        {L"/S=0", {{L"/S", L"0"}}},
        {L"/key=abc", {{L"/KEY", L"abc"}}},
        {L"/KEY=abc /key=AbC", {{L"/KEY", L"AbC"}}},  // last occurrence wins, value keeps its case
        {L"/KEY=a /KEY=b", {{L"/KEY", L"b"}}},
        {L"a=b=c", {{L"A", L"b=c"}}},
        {L"x \" /K \"", {{L"/K", L""}, {L"X", L""}}},                         // blanks inside quotes are trimmed
        {L"x \"\t/k\t=\t v \"", {{L"/K", L"v"}, {L"X", L""}}},                // around key and value
        {L"x /KEY=\\\"abc\\\"", {{L"/KEY", L"abc"}, {L"X", L""}}},            // quotes the splitter left
        {L"x /KEY=\\\"", {{L"/KEY", L""}, {L"X", L""}}},                      // a lone quote
        {L"x /KEY=\\\"\\\"\\\"", {{L"/KEY", L"\""}, {L"X", L""}}},            // only one pair goes
        {L"x \"/KEY= \\\" a b \\\" \"", {{L"/KEY", L" a b "}, {L"X", L""}}},  // not trimmed again
        {L"/S  /READYUNINSTALL", {{L"/READYUNINSTALL", L""}, {L"/S", L""}}},
        {L"x /dir=\"C:\\Program Files\\Vorlix\"", {{L"/DIR", L"C:\\Program Files\\Vorlix"}, {L"X", L""}}},
        {L"x /name=壁纸Ab", {{L"/NAME", L"壁纸Ab"}, {L"X", L""}}},
        {L"x =v", {{L"", L"v"}, {L"X", L""}}},
        // Upper-casing and trimming by the locale ("chs"), beyond ASCII.
        {L"x /äöü=1", {{L"/ÄÖÜ", L"1"}, {L"X", L""}}},
        {L"x ß=ß", {{L"X", L""}, {L"ß", L"ß"}}},  // no one-letter capital of ß
        {L"\x3000/k\x3000", {{L"/K", L""}}},      // the ideographic space is a space
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.commandLine));
        EXPECT_EQ(parser.Parse(c.commandLine), TRUE);
        std::vector<std::pair<std::wstring, std::wstring>> actual(parser.Switches().begin(), parser.Switches().end());
        EXPECT_EQ(actual, c.expected);
    }
}

TEST_F(CommandParserTest, AnswersQueriesWithoutRegardToCase) {
    parser.Parse(L"/s /Key=Value");
    EXPECT_TRUE(parser.IsSilent());
    EXPECT_TRUE(parser.HasSwitch(L"/S"));
    EXPECT_TRUE(parser.HasSwitch(L"/kEy"));
    EXPECT_FALSE(parser.HasSwitch(L"/K"));

    std::wstring value = L"untouched";
    EXPECT_TRUE(parser.GetValue(L"/key", value));
    EXPECT_EQ(value, L"Value");
    value = L"untouched";
    EXPECT_FALSE(parser.GetValue(L"/missing", value));
    EXPECT_EQ(value, L"untouched");
}

TEST_F(CommandParserTest, SilentSwitches) {
    const std::pair<const wchar_t*, BOOL> cases[] = {
        {L"/S", TRUE},       {L"/z", TRUE}, {L"/Z=1 /K", TRUE}, {L"/K /READYUNINSTALL", FALSE},
        {L"/SILENT", FALSE}, {L"S", FALSE},
    };
    for (const auto& [line, silent] : cases) {
        SCOPED_TRACE(WideToUtf8(line));
        parser.Parse(line);
        EXPECT_EQ(parser.IsSilent(), silent);
    }
}

TEST_F(CommandParserTest, EachParseReplacesTheWholeMap) {
    parser.Parse(L"/S /K");
    parser.Parse(L"/READYUNINSTALL");
    EXPECT_FALSE(parser.HasSwitch(L"/S"));
    EXPECT_TRUE(parser.HasSwitch(L"/READYUNINSTALL"));
    EXPECT_EQ(parser.Switches().size(), 1u);
}

TEST_F(CommandParserTest, EmptyOrNullTextYieldsTheProgramPathAlone) {
    // The platform splitter answers the running executable's path for an empty text.
    const std::wstring path = base::ModulePath();
    for (const wchar_t* text : {L"", static_cast<const wchar_t*>(nullptr)}) {
        parser.Parse(text);
        ASSERT_EQ(parser.Switches().size(), 1u);
        EXPECT_TRUE(parser.HasSwitch(path.c_str()));
        EXPECT_FALSE(parser.IsSilent());
    }
}

TEST(CommandParserSingleton, InstanceIsOneObject) {
    CCommandParser* first = CCommandParser::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, CCommandParser::Instance());
}

// Generated command lines: the parser never crashes, every key it reports is found again by
// HasSwitch, and no key holds an ASCII lower-case letter or begins or ends with an ASCII blank or
// line break (what the table above checks in detail, seen here from outside).
TEST_F(CommandParserTest, RandomCommandLines) {
    testing_support::TestSeed seed(20261212);
    std::mt19937 random(seed.Value());
    const std::wstring pieces[] = {
        L"\"",  L"\\",  L"\\\"", L"=",    L" ",    L"\t", L"  ",     L"/s",   L"/K",  L"/z",  L"/READYUNINSTALL",
        L"abc", L"ÄÖü", L"卸载", L"壁纸", L"\"\"", L"ß",  L"\u3000", L"\r\n", L"x=y", L"=\"", L"İ",
        L"ǅ"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int i = 0; i < 100000; ++i) {
        std::wstring line;
        size_t count = pick(12);
        for (size_t p = 0; p < count; ++p) line += pieces[pick(std::size(pieces))];
        if (pick(1000) == 0) line += std::wstring(2000 + pick(30000), L'a' + static_cast<wchar_t>(pick(26)));
        if (pick(50) == 0) line += L" \"\" ";  // an empty argument

        ASSERT_EQ(parser.Parse(line.c_str()), TRUE);
        for (const auto& [key, value] : parser.Switches()) {
            auto isLower = [](wchar_t c) { return c >= L'a' && c <= L'z'; };
            auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
            bool untrimmed = !key.empty() && (isBlank(key.front()) || isBlank(key.back()));
            if (std::any_of(key.begin(), key.end(), isLower) || untrimmed || !parser.HasSwitch(key.c_str())) {
                ADD_FAILURE() << "line " << i << " [" << WideToUtf8(line) << "] key [" << WideToUtf8(key) << "]";
                return;
            }
        }
    }
}

}  // namespace
