#include "base/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

namespace {

using base::WideToUtf8;

TEST(Text, UpperCaseFollowsTheLocaleAndTakesNullAsEmpty) {
    EXPECT_EQ(base::UpperCase(static_cast<const wchar_t*>(nullptr)), L"");
    EXPECT_EQ(base::UpperCase(L"/readyUninstall=x"), L"/READYUNINSTALL=X");
    EXPECT_EQ(base::UpperCase(std::wstring(L"config.set")), L"CONFIG.SET");
    // Beyond ASCII the C runtime's towupper decides; in the program's "chs" locale Latin-1
    // letters are upper-cased too.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_ALL, "chs")) {
        EXPECT_EQ(base::UpperCase(L"é壁纸"), L"É壁纸");
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Text, Trimming) {
    const struct {
        const wchar_t* text;
        const wchar_t* trimmed;
    } wide[] = {
        {L"", L""},
        {L"  ", L""},
        {L" \t/S \r\n", L"/S"},
        {L"a b", L"a b"},
        {L"\x3000x\x3000", L"x"},  // ideographic space
    };
    for (const auto& c : wide) EXPECT_EQ(base::TrimSpace(c.text), c.trimmed) << WideToUtf8(c.text);

    const struct {
        const char* text;
        const char* blanks;
        const char* white;
    } narrow[] = {
        {"", "", ""},
        {"  WD-123  ", "WD-123", "WD-123"},
        {"\t WD \n", "\t WD \n", "WD"},
        {" \tx\t ", "\tx\t", "x"},
    };
    for (const auto& c : narrow) {
        EXPECT_EQ(base::TrimBlanks(c.text), c.blanks) << "[" << c.text << "]";
        EXPECT_EQ(base::TrimWhiteSpace(c.text), c.white) << "[" << c.text << "]";
    }
}

TEST(Text, EqualsAsciiNoCase) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"", "", true},          {"ffffffff", "FFFFFFFF", true}, {"a1B2c3", "A1b2C3", true}, {"abc", "abd", false},
        {"abc", "abcd", false},  {"ab-c", "abc", false},  // no word-sort leniency for hyphens
        {"\xC9", "\xE9", false},                          // bytes beyond ASCII compare as they are
        {"@", "`", false},                                // neighbours of the letter ranges are no letters
        {"[", "{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(base::EqualsAsciiNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Text, ShortenedForLogKeepsBothEnds) {
    const std::wstring pair = L"\xD83D\xDE00";  // one character in two code units
    const struct {
        std::wstring text;
        size_t maxChars;
        std::wstring shown;
    } cases[] = {
        {L"", 8, L""},
        {L"abcdefgh", 8, L"abcdefgh"},   // fits exactly
        {L"abcdefghi", 8, L"abc...hi"},  // the head takes the odd character
        {L"abcdefghij", 9, L"abc...hij"},
        {L"abcdefghij", 0, L"a...j"},               // never less than one character of each end
        {L"ab" + pair + L"cdefgh", 8, L"ab...gh"},  // a pair at the head's end goes with the cut
        {L"abcdefg" + pair + L"h", 8, L"abc...h"},  // and one at the tail's start
        {L"a" + pair + L"bcdefg" + pair, 9, L"a" + pair + L"...g" + pair},  // whole pairs stay
    };
    for (const auto& c : cases) {
        std::wstring shown = base::ShortenedForLog(c.text, c.maxChars);
        EXPECT_EQ(shown, c.shown) << WideToUtf8(c.text) << " " << c.maxChars;
        EXPECT_LE(shown.size(), std::max<size_t>(c.maxChars, 5)) << WideToUtf8(c.text);
    }
}

TEST(Text, HexDigitValue) {
    const std::wstring digits = L"0123456789abcdef";
    for (size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(base::HexDigitValue(digits[i]), static_cast<int>(i));
        EXPECT_EQ(base::HexDigitValue(static_cast<wchar_t>(towupper(digits[i]))), static_cast<int>(i));
    }
    for (wchar_t c : {L'g', L'G', L'/', L':', L'@', L'`', L' ', L'\0', L'\xFF10'})  // L'\xFF10': full-width 0
        EXPECT_EQ(base::HexDigitValue(c), -1) << static_cast<int>(c);
    EXPECT_EQ(base::HexDigitValue(static_cast<char>('\xE9')), -1);  // a negative char stays no digit
}

TEST(Text, Utf8RoundTrip) {
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(base::Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L"Vorlix壁纸"), "Vorlix\xE5\xA3\x81\xE7\xBA\xB8");
    EXPECT_EQ(base::Utf8ToWide("Vorlix\xE5\xA3\x81\xE7\xBA\xB8"), L"Vorlix壁纸");
    EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");  // a surrogate pair is one character
}

}  // namespace
