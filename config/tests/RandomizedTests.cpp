// Generated inputs from a fixed seed (UNINST_TEST_SEED replaces it; failures name it): integer texts against an
// independent reading of the conversion rule, and mangled projects that must never crash the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <random>

#include "config/SetupConfig.h"
#include "config/XMLArchive.h"
#include "base/testsupport/TestEnvironment.h"
#include "config/tests/ConfigTestSupport.h"

namespace {

constexpr unsigned kFixedSeed = 20261212;
// Each case writes and reads a file: a thousand give every kind of mangling and both encodings a few
// hundred tries in seconds.
constexpr int kMangledProjects = 1000;

std::wstring RandomIntText(std::mt19937& rng) {
    static const wchar_t kAlphabet[] = L"0123456789012345678901234567890123456789+-xXaAfFgG \t.,";
    std::wstring text;
    switch (rng() % 4) {
        case 0:
            text = L"0x";
            break;
        case 1:
            text = (rng() % 2) ? L"-" : L"+";
            break;
        case 2:
            text = std::wstring(rng() % 3, L' ');
            break;
        default:
            break;
    }
    size_t length = rng() % 24;  // up to overlong decimal numbers
    for (size_t i = 0; i < length; ++i) text.push_back(kAlphabet[rng() % wcslen(kAlphabet)]);
    return text;
}

// The rule read independently: the longest prefix that fits, converted by the C library.
int ExpectedInt(const std::wstring& raw) {
    size_t start = raw.find_first_not_of(L" \t");
    if (start == std::wstring::npos) return 0;
    std::wstring text = raw.substr(start);
    if (text.size() >= 3 && text.size() <= 10 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        size_t end = text.find_first_not_of(L"0123456789abcdefABCDEF", 2);
        std::wstring hex = text.substr(2, end == std::wstring::npos ? std::wstring::npos : end - 2);
        return hex.empty() ? 0 : static_cast<int>(static_cast<unsigned>(wcstoul(hex.c_str(), nullptr, 16)));
    }
    size_t signEnd = (text[0] == L'+' || text[0] == L'-') ? 1 : 0;
    std::wstring number = text.substr(0, text.find_first_not_of(L"0123456789", signEnd));
    if (number.size() == signEnd) return 0;
    long long value = wcstoll(number.c_str(), nullptr, 10);  // saturates on overflow
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

TEST(Randomized, IntegerTexts) {
    testing_support::TestSeed seed(kFixedSeed);
    std::mt19937 rng(seed.Value());
    int mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        std::wstring text = RandomIntText(rng);
        int value = ParseXmlInt(text.c_str());
        if (value != ExpectedInt(text) && ++mismatches <= 10)
            ADD_FAILURE() << "\"" << base::WideToUtf8(text) << "\" gave " << value << ", expected "
                          << ExpectedInt(text);
    }
    EXPECT_EQ(mismatches, 0);

    // Texts through real attributes: GetInt answers what the rule says.
    testing_support::TempFolder folder(L"random-int");
    std::wstring body = L"<Values>";
    std::vector<std::wstring> texts;
    for (int i = 0; i < 2000; ++i) {
        texts.push_back(RandomIntText(rng));
        for (wchar_t& c : texts.back())
            if (c == L'\t') c = L' ';  // the parser turns tabs in attribute values into blanks
        body += L"<V v=\"" + texts.back() + L"\"/>";
    }
    body += L"</Values>";
    std::wstring path = folder.Path() + L"values.xml";
    ASSERT_TRUE(config_tests::WriteUtf16File(path, config_tests::XmlDocument(body)));
    CXMLArchive archive;
    ASSERT_EQ(archive.Open(path.c_str()), S_OK);
    CXMLArchiveItemList list = archive.SelectList(L"Values/V");
    ASSERT_EQ(list.Count(), 2000);
    for (int i = 0; i < 2000; ++i) {
        const std::wstring& text = texts[static_cast<size_t>(i)];
        int value = 0;
        ASSERT_TRUE(list.Item(i).GetInt(L"v", value, -5));
        ASSERT_EQ(value, ExpectedInt(text)) << base::WideToUtf8(text);
    }
}

std::wstring ReadShippedProject() {
    std::string bytes = testing_support::ReadFileBytes(config_tests::SetupSourceFile(L"ziver.olvaneprj"));
    if (bytes.size() < 2) return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

std::wstring Mangle(const std::wstring& original, std::mt19937& rng) {
    static const wchar_t kNoise[] = L"<>/\"= \t\nabcXYZ0x-&;?!\x4E2D\xFFFF";
    std::wstring text = original;
    switch (rng() % 5) {
        case 0:  // truncated anywhere
            text.resize(rng() % (text.size() + 1));
            break;
        case 1:  // characters deleted
            for (int n = 1 + rng() % 8; n > 0 && !text.empty(); --n) text.erase(rng() % text.size(), 1 + rng() % 6);
            break;
        case 2:  // noise inserted
            for (int n = 1 + rng() % 8; n > 0; --n)
                text.insert(rng() % (text.size() + 1), 1, kNoise[rng() % wcslen(kNoise)]);
            break;
        case 3: {  // a piece repeated elsewhere
            size_t from = rng() % text.size(), length = rng() % 200;
            text.insert(rng() % (text.size() + 1), text.substr(from, length));
            break;
        }
        default:  // attribute values made long or odd
            for (int n = 1 + rng() % 3; n > 0; --n) {
                size_t quote = text.find(L'"', rng() % text.size());
                if (quote == std::wstring::npos) break;
                text.insert(quote + 1, std::wstring(rng() % 400, kNoise[rng() % 14]));
            }
            break;
    }
    return text;
}

// Where an element of the shipped project ends, or npos.
size_t EndOfElement(const std::wstring& text, const wchar_t* start) {
    size_t at = text.find(start);
    size_t end = at == std::wstring::npos ? at : text.find(L"/>", at);
    return end == std::wstring::npos ? end : end + 2;
}

// Mangled projects never crash the reader, and one that is read and still begins with an element
// of the shipped project byte for byte answers that element's shipped values (the reader takes
// the first of each), whatever follows.
TEST(Randomized, MangledProjectsNeverCrashTheReader) {
    testing_support::TestSeed seed(kFixedSeed);
    std::mt19937 rng(seed.Value());
    const std::wstring original = ReadShippedProject();
    ASSERT_NE(original.find(L"<Setup>"), std::wstring::npos);
    const size_t appPathEnd = EndOfElement(original, L"<RegAppPath "),
                 applicationEnd = EndOfElement(original, L"<Application ");
    ASSERT_NE(appPathEnd, std::wstring::npos);
    ASSERT_NE(applicationEnd, std::wstring::npos);
    int checkedAppPath = 0, checkedApplication = 0;
    testing_support::TempFolder folder(L"random-project");
    std::wstring path = folder.Path() + L"ziver.olvaneprj";
    int accepted = 0;
    for (int i = 0; i < kMangledProjects; ++i) {
        std::wstring text = Mangle(original, rng);
        bool utf16 = rng() % 8 != 0;  // now and then the bytes of another encoding
        ASSERT_TRUE(utf16 ? config_tests::WriteUtf16File(path, text)
                          : testing_support::WriteFileBytes(path, base::WideToUtf8(text)));
        CSetupConfig config;
        BOOL answer = config.LoadProject(path.c_str(), rng() % 2);
        ASSERT_TRUE(answer == TRUE || answer == FALSE);
        if (!answer) continue;
        ++accepted;
        HKEY root = config.GetRegRoot();
        ASSERT_TRUE(root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER || root == HKEY_USERS ||
                    root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_CONFIG);
        ASSERT_LE(config.GetUninstProgramCount(), 2);
        for (int p = 0; p < config.GetUninstProgramCount(); ++p) {
            SetupProgram program;
            ASSERT_TRUE(config.GetUninstProgram(p, &program));
            for (const wchar_t* field :
                 {program.fileName, program.type, program.funcName, program.para, program.cmdline, program.signType})
                ASSERT_LT(wcsnlen(field, 260), 260u);
        }
        ASSERT_LE(config.RundllItems().size(), 2u);
        for (const SetupRundll& item : config.RundllItems()) ASSERT_LT(wcsnlen(item.fileName, 260), 260u);
        for (int c = 0; c < config.GetCloseProgramCount(); ++c) {
            SetupCloseProgram close;
            ASSERT_TRUE(config.GetCloseProgram(c, &close));
            ASSERT_LT(wcsnlen(close.windowClass, 200), 196u);
            ASSERT_TRUE(close.message == WM_CLOSE || close.message == WM_QUIT || close.message == WM_COMMAND);
        }
        wchar_t buffer[260];
        ASSERT_TRUE(config.GetRegSubKey(buffer, 260) || buffer[0] == L'\0');

        if (!utf16) continue;  // other bytes under the UTF-16 declaration need not read alike
        size_t unchanged = static_cast<size_t>(
            std::mismatch(original.begin(), original.end(), text.begin(), text.end()).first - original.begin());
        if (unchanged >= appPathEnd) {
            ++checkedAppPath;
            EXPECT_EQ(root, HKEY_LOCAL_MACHINE) << i;
            ASSERT_TRUE(config.GetRegSubKey(buffer, 260)) << i;
            EXPECT_STREQ(buffer, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe") << i;
            ASSERT_TRUE(config.GetRegValue(buffer, 260)) << i;
            EXPECT_STREQ(buffer, L"path") << i;
        }
        if (unchanged >= applicationEnd) {
            ++checkedApplication;
            ASSERT_TRUE(config.GetMainApp(buffer, 260)) << i;
            EXPECT_STREQ(buffer, L"vuzezira.exe") << i;
        }
    }
    std::printf("%d of %d mangled projects were readable; %d kept the registry path, %d the main program\n", accepted,
                kMangledProjects, checkedAppPath, checkedApplication);
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, kMangledProjects);
    EXPECT_GT(checkedAppPath, 0);
    EXPECT_GT(checkedApplication, 0);
}

}  // namespace
