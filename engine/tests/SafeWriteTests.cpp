// Writes of the elevated program that a user could redirect: the settings file and the shortcuts,
// made links (symbolic or hard) to a user's files. The user's file must stay byte for byte and the
// refusal be logged; a plain file is written as before.
#include "engine/SafeWrite.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testsupport/TestSupport.h"
#include "engine/AutorunTask.h"
#include "engine/IniFile.h"
#include "engine/Shortcuts.h"
#include "engine/fixture/FixtureHooks.h"
#include "engine/tests/HookTestSupport.h"

using namespace hook_tests;
using testing_support::FileExists;
using testing_support::MakeFile;
using testing_support::ReadFileBytes;

namespace {

// Laid out by the CTest fixture make-link-fixture: an installation whose config.set and shortcut
// are Unix symbolic links to a user's files (Wine cannot make a file link from Windows code), and a
// programs folder whose product folder is a link to a user's folder.
const std::wstring kWrites = L"C:\\uninst-link-fixture\\writes\\";

std::string Utf16Le(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::string Cp936(const std::wstring& text) {
    int length =
        ::WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

}  // namespace

TEST(IniValue, OneKeyChangesAndEverythingElseStays) {
    const std::string bom16 = "\xFF\xFE", bom8 = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"new file", "", "[auto_run]\r\nopen=0\r\n"},
        {"key replaced, the rest kept",
         "; product settings\r\n[skin]\r\nname = blue\r\n[auto_run]\r\nOPEN = 1\r\ndelay=5\r\n",
         "; product settings\r\n[skin]\r\nname = blue\r\n[auto_run]\r\nopen=0\r\ndelay=5\r\n"},
        {"section name in another case", "[AUTO_RUN]\r\nopen=1\r\n", "[AUTO_RUN]\r\nopen=0\r\n"},
        {"key added after the section's last line", "[auto_run]\r\ndelay=5\r\n\r\n[skin]\r\nname=blue\r\n",
         "[auto_run]\r\ndelay=5\r\nopen=0\r\n\r\n[skin]\r\nname=blue\r\n"},
        {"same key in another section untouched", "[skin]\r\nopen=1\r\n[auto_run]\r\nopen=1\r\n",
         "[skin]\r\nopen=1\r\n[auto_run]\r\nopen=0\r\n"},
        {"section added, last line without its end", "[skin]\r\nname=blue",
         "[skin]\r\nname=blue\r\n[auto_run]\r\nopen=0\r\n"},
        {"LF line ends kept", "[auto_run]\nx=1\n", "[auto_run]\nx=1\nopen=0\n"},
        {"a commented key is not the key", "[auto_run]\r\n;open=1\r\n", "[auto_run]\r\n;open=1\r\nopen=0\r\n"},
        {"UTF-8 with its mark, other text kept",
         bom8 + "[skin]\r\nname=\xE5\xA3\x81\xE7\xBA\xB8\r\n[auto_run]\r\nopen=1\r\n",
         bom8 + "[skin]\r\nname=\xE5\xA3\x81\xE7\xBA\xB8\r\n[auto_run]\r\nopen=0\r\n"},
        {"ANSI bytes kept as they are", "[skin]\r\nname=\xB1\xDA\xD6\xBD\r\n",
         "[skin]\r\nname=\xB1\xDA\xD6\xBD\r\n[auto_run]\r\nopen=0\r\n"},
        {"UTF-16 with its mark", bom16 + Utf16Le(L"[auto_run]\r\nopen=1\r\nname=壁纸\r\n"),
         bom16 + Utf16Le(L"[auto_run]\r\nopen=0\r\nname=壁纸\r\n")},
    };
    for (const Case& c : cases) EXPECT_EQ(WithIniValue(c.before, L"auto_run", L"open", L"0"), c.after) << c.what;
}

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Place(L"fixture-product.exe", scope.Install() + L"\\vuzezira.exe");
        MakeFile(user + L"notes.ini", kNotes);
    }
    // The log (code page 936) has a line holding both parts.
    bool Logged(const std::wstring& first, const std::string& second) {
        std::string log = scope.Log(), wanted = Cp936(first);
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) {
            size_t end = log.find('\n', at);
            if (log.substr(at, end - at).find(second) != std::string::npos) return true;
        }
        return false;
    }

    const std::string kNotes = "[notes]\r\nopen=keep\r\n";
    base::ScopedCoInitialize com;
    HookScope scope;
    std::wstring user = scope.Root() + L"user\\";
};

TEST_F(SafeWriteTest, PlainSettingsFileKeepsItsOtherLinesAndAMissingOneIsMade) {
    const std::wstring file = scope.Install() + L"\\config.set";
    WriteAutorunSetting(scope.Install(), true);
    EXPECT_EQ(ReadFileBytes(file), "[auto_run]\r\nopen=1\r\n");
    ASSERT_TRUE(testing_support::WriteFileBytes(file, "[skin]\r\nname=blue\r\n[auto_run]\r\nopen=1\r\n"));
    WriteAutorunSetting(scope.Install(), false);
    EXPECT_EQ(ReadFileBytes(file), "[skin]\r\nname=blue\r\n[auto_run]\r\nopen=0\r\n");
}

TEST_F(SafeWriteTest, SettingsFileLinkedToAUserFileIsNotWritten) {
    struct Case {
        const char* what;
        std::wstring installDir, userFile;
        std::string logged;
    };
    // A hard link: another name of the user's file.
    std::wstring hardLinked = scope.Root() + L"hard";
    ASSERT_TRUE(::CreateDirectoryW(hardLinked.c_str(), nullptr));
    ASSERT_TRUE(::CreateHardLinkW((hardLinked + L"\\config.set").c_str(), (user + L"notes.ini").c_str(), nullptr));
    const Case cases[] = {
        {"hard link", hardLinked, user + L"notes.ini", "has 2 hard links: not written"},
        {"symbolic link", kWrites + L"inst", kWrites + L"user\\notes.ini", "is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = ReadFileBytes(c.userFile);
        ASSERT_FALSE(before.empty());
        for (bool on : {false, true}) {
            WriteAutorunSetting(c.installDir, on);
            EXPECT_EQ(ReadFileBytes(c.userFile), before);
        }
        EXPECT_TRUE(Logged(c.installDir + L"\\config.set", c.logged)) << scope.Log();
    }
}

TEST_F(SafeWriteTest, ShortcutLinkedToAUserFileOrInALinkedFolderIsNotWritten) {
    const std::wstring program = scope.Install() + L"\\vuzezira.exe";
    std::wstring hardLinked = scope.Root() + L"desktop";
    ASSERT_TRUE(::CreateDirectoryW(hardLinked.c_str(), nullptr));
    MakeFile(user + L"own.lnk", "a user's own shortcut");
    ASSERT_TRUE(
        ::CreateHardLinkW((hardLinked + L"\\Vorlix动态壁纸.lnk").c_str(), (user + L"own.lnk").c_str(), nullptr));
    struct Case {
        const char* what;
        std::wstring link, userFile;
        std::string logged;
    } cases[] = {
        {"hard link", hardLinked + L"\\Vorlix动态壁纸.lnk", user + L"own.lnk", "has 2 hard links: not written"},
        {"symbolic link", kWrites + L"inst\\Vorlix动态壁纸.lnk", kWrites + L"user\\report.doc", "is a link"},
        {"folder link", kWrites + L"programs\\Vorlix动态壁纸\\Vorlix动态壁纸.lnk",
         kWrites + L"user\\menu\\Vorlix动态壁纸.lnk", "a link, nothing written in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = ReadFileBytes(c.userFile);
        ASSERT_FALSE(before.empty());
        EXPECT_FALSE(CreateShortcut(program.c_str(), nullptr, c.link.c_str(), program.c_str(), 1, false));
        EXPECT_EQ(ReadFileBytes(c.userFile), before);
        std::wstring named =
            c.logged == "a link, nothing written in it" ? kWrites + L"programs\\Vorlix动态壁纸" : c.link;
        EXPECT_TRUE(Logged(named, c.logged)) << scope.Log();
    }
    // The linked product folder is not taken as the shortcuts' folder either.
    EXPECT_EQ(MakeCheckedFolder(CheckedFolder(kWrites + L"programs"), L"Vorlix动态壁纸"), L"");

    // A plain place still gets the shortcut, and a plain one is replaced.
    std::wstring plain = scope.Root() + L"plain.lnk";
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(CreateShortcut(program.c_str(), nullptr, plain.c_str(), program.c_str(), 1, false));
        EXPECT_EQ(fixture::LinkTarget(plain), program);
    }
}

// Folders reached through an alias (a directory link above them, as a moved profile's junction
// is): the settings file and a shortcut are written into them; a folder that is itself a link is
// still refused. Laid out by make-link-fixture: "via" leads to "real", and "inst\linked" is a link
// to a folder outside it.
TEST_F(SafeWriteTest, FoldersReachedThroughAnAliasAreWrittenAndALinkAtTheirEndIsNot) {
    const std::wstring alias = L"C:\\uninst-link-fixture\\alias\\";
    const std::wstring install = alias + L"via\\inst", real = alias + L"real\\inst";
    ASSERT_NE(::GetFileAttributesW((alias + L"via").c_str()), INVALID_FILE_ATTRIBUTES) << "the link fixture is missing";
    const std::wstring program = scope.Install() + L"\\vuzezira.exe";

    WriteAutorunSetting(install, false);
    std::string written = ReadFileBytes(real + L"\\config.set");
    EXPECT_TRUE(::DeleteFileW((real + L"\\config.set").c_str()));
    EXPECT_EQ(written, "[auto_run]\r\nopen=0\r\n") << scope.Log();

    const std::wstring link = install + L"\\sub\\Vorlix动态壁纸.lnk";
    EXPECT_TRUE(CreateShortcut(program.c_str(), nullptr, link.c_str(), program.c_str(), 1, false)) << scope.Log();
    std::wstring target = fixture::LinkTarget(real + L"\\sub\\Vorlix动态壁纸.lnk");
    EXPECT_TRUE(::DeleteFileW((real + L"\\sub\\Vorlix动态壁纸.lnk").c_str()));
    EXPECT_EQ(target, program);

    // The linked folder inside: neither taken as a folder to write in nor written through.
    EXPECT_EQ(CheckedFolder(install + L"\\linked"), L"");
    EXPECT_FALSE(
        CreateShortcut(program.c_str(), nullptr, (install + L"\\linked\\a.lnk").c_str(), program.c_str(), 1, false));
    EXPECT_FALSE(FileExists(alias + L"outside\\sub\\a.lnk"));
    EXPECT_TRUE(Logged(install + L"\\linked", "a link, nothing written in it")) << scope.Log();
}
