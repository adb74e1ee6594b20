/*
 * Checks how CSetupConfig reads a setup project into the settings and lists the uninstaller uses,
 * and also checks RemoveFolderTree. Each case writes a project with a chosen Setup body, loads it
 * with LoadProject, which takes the path and whether the system is 64-bit, and inspects the
 * getters. The lists are emptied before each load, so one object can be loaded again. Elements
 * left out keep built-in defaults, and overlong text drops the whole item rather than cutting it.
 * The shipped project is also loaded, which brings in the root directory list from the same source
 * folder.
 */
#include "config/SetupConfig.h"

#include <gtest/gtest.h>

#include "config/tests/ConfigTestSupport.h"

namespace {

using config_tests::SetupSourceFile;

class SetupConfigTest : public testing::Test {
protected:
    // Loads a project made of the body of its "Setup" element.
    BOOL Load(CSetupConfig& config, const std::wstring& setupBody, BOOL is64Bit = TRUE) {
        // Every Load writes the same file name, so a second Load in one test replaces the first
        // project.
        std::wstring path = folder_.Path() + L"project.olvaneprj";
        EXPECT_TRUE(
            config_tests::WriteUtf16File(path, config_tests::XmlDocument(L"<Setup>" + setupBody + L"</Setup>")));
        return config.LoadProject(path.c_str(), is64Bit);
    }

    testing_support::TempFolder folder_{L"setup"};
};

TEST_F(SetupConfigTest, ShippedProject) {
    // The shipped project is read for both bitnesses, and only the rundll file name differs
    // between them.
    for (BOOL is64Bit : {TRUE, FALSE}) {
        CSetupConfig config;
        ASSERT_TRUE(config.LoadProject(SetupSourceFile(L"ziver.olvaneprj").c_str(), is64Bit));

        ASSERT_EQ(config.GetUninstProgramCount(), 1);
        SetupProgram program;
        ASSERT_TRUE(config.GetUninstProgram(0, &program));
        EXPECT_STREQ(program.fileName, L"provider\\wpprovider.dll");
        EXPECT_STREQ(program.type, L"dll");
        EXPECT_STREQ(program.funcName, L"DS");
        EXPECT_STREQ(program.para, L"");
        EXPECT_STREQ(program.cmdline, L"");
        EXPECT_STREQ(program.signType, L"");
        EXPECT_EQ(program.waitTime, 0);
        EXPECT_EQ(program.sync, 1);

        // Exactly one rundll item is kept either way: a 64-bit load picks the 64-bit shell library
        // and a 32-bit load the other one.
        ASSERT_EQ(config.RundllItems().size(), 1u);
        EXPECT_STREQ(config.RundllItems()[0].fileName, is64Bit ? L"utils\\wpshell64.dll" : L"utils\\wpshell.dll");
        EXPECT_STREQ(config.RundllItems()[0].entry, L"Unregister");
        EXPECT_STREQ(config.RundllItems()[0].cmdline, L"/silent");
        EXPECT_EQ(config.RundllItems()[0].waitTime, 5000);

        EXPECT_EQ(config.GetCloseProgramCount(), 0);
        EXPECT_EQ(config.GetCheckFileCount(), 0);  // install-time lists are not read
        EXPECT_EQ(config.GetInstProgramCount(), 0);
        EXPECT_EQ(config.GetRegRoot(), HKEY_LOCAL_MACHINE);
        wchar_t text[260];
        ASSERT_TRUE(config.GetRegSubKey(text, 260));
        EXPECT_STREQ(text, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe");
        ASSERT_TRUE(config.GetRegValue(text, 260));
        EXPECT_STREQ(text, L"path");
        ASSERT_TRUE(config.GetMainApp(text, 260));
        EXPECT_STREQ(text, L"vuzezira.exe");
        ASSERT_TRUE(config.GetVersion(text, 260));
        EXPECT_STREQ(text, L"3.2.0.1207");
        EXPECT_EQ(config.GetMinimizeSpace(), 350);
        EXPECT_EQ(config.GetFileCount(), 412);
        // Both list paths resolve to files in the same source folder as the project, and the root
        // list found there is loaded, giving the same 40 entries checked in its own tests.
        EXPECT_EQ(config.RootDirListPath(), SetupSourceFile(L"UninstallRootDirFileList.xml"));
        EXPECT_EQ(config.FileListPath(), SetupSourceFile(L"FileList.xml"));
        EXPECT_EQ(config.GetRootDirList()->GetCount(), 40);
    }
}

TEST_F(SetupConfigTest, MissingElementsKeepTheDefaults) {
    CSetupConfig config;
    // Unrelated content leaves every setting at its default, including 100 for minimize space and
    // 200 for the file count.
    ASSERT_TRUE(Load(config, L"<Unrelated/>"));
    EXPECT_EQ(config.GetRegRoot(), HKEY_LOCAL_MACHINE);
    wchar_t text[16] = L"x";
    EXPECT_TRUE(config.GetRegSubKey(text, 16));  // empty: no project key is deleted
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(config.GetMinimizeSpace(), 100);
    EXPECT_EQ(config.GetFileCount(), 200);
    EXPECT_EQ(config.GetUninstProgramCount(), 0);
    EXPECT_EQ(config.GetCloseProgramCount(), 0);
    EXPECT_TRUE(config.RundllItems().empty());
    EXPECT_EQ(config.GetRootDirList()->GetCount(), 0);

    // Attributes left out take their defaults one by one.
    ASSERT_TRUE(Load(config,
                     L"<CallProgramOnUninst><Program FileName=\"a.exe\"/></CallProgramOnUninst>"
                     L"<CloseAllPrograms><Program WindowClass=\"W\"/></CloseAllPrograms>"));
    SetupProgram program;
    ASSERT_TRUE(config.GetUninstProgram(0, &program));
    EXPECT_STREQ(program.type, L"");
    EXPECT_EQ(program.waitTime, 0);
    // An omitted WaitTime reads as 0, while an omitted sync reads as 1.
    EXPECT_EQ(program.sync, 1);
    SetupCloseProgram close;
    ASSERT_TRUE(config.GetCloseProgram(0, &close));
    // An omitted Message becomes 16, the value WM_CLOSE maps to below; WPARAM and LPARAM default
    // to 360 and Timeout to 2000.
    EXPECT_EQ(close.message, 16u);
    EXPECT_EQ(close.wParam, 360);
    EXPECT_EQ(close.lParam, 360);
    EXPECT_EQ(close.timeout, 2000);
}

TEST_F(SetupConfigTest, RegistryRootAndMessageNames) {
    const struct {
        const wchar_t* name;
        HKEY root;
    } roots[] = {{L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                 {L"hkey_current_user", HKEY_CURRENT_USER},
                 {L"HKEY_USERS", HKEY_USERS},
                 {L"Hkey_Classes_Root", HKEY_CLASSES_ROOT},
                 {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                 {L"HKCU", HKEY_LOCAL_MACHINE},
                 {L"", HKEY_LOCAL_MACHINE},
                 {L"HKEY_CURRENT_USER ", HKEY_LOCAL_MACHINE}};
    // Root names match regardless of case but must be spelled in full, so "HKCU", the empty string
    // and a trailing space all fall back to HKEY_LOCAL_MACHINE. Each name is checked through
    // MapRegRootName and again through a loaded RegAppPath element.
    for (const auto& c : roots) {
        EXPECT_EQ(MapRegRootName(c.name), c.root) << base::WideToUtf8(c.name);
        CSetupConfig config;
        ASSERT_TRUE(Load(config, std::wstring(L"<RegAppPath HKEY=\"") + c.name + L"\" SubKey=\"S\"/>"));
        EXPECT_EQ(config.GetRegRoot(), c.root) << base::WideToUtf8(c.name);
    }

    const struct {
        const wchar_t* name;
        UINT32 message;
    } messages[] = {{L"WM_CLOSE", 16}, {L"WM_QUIT", 18},    {L"WM_COMMAND", 273},
                    {L"wm_quit", 16},  {L"WM_DESTROY", 16}, {L"", 16}};
    std::wstring items;
    for (const auto& c : messages)
        items += std::wstring(L"<Program WindowClass=\"C\" Message=\"") + c.name +
                 L"\" WPARAM=\"0x10\" LPARAM=\"-1\" Timeout=\"50\"/>";
    CSetupConfig config;
    ASSERT_TRUE(Load(config, L"<CloseAllPrograms>" + items + L"</CloseAllPrograms>"));
    ASSERT_EQ(config.GetCloseProgramCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(MapMessageName(messages[i].name), messages[i].message) << i;
        SetupCloseProgram record;
        ASSERT_TRUE(config.GetCloseProgram(i, &record));
        EXPECT_EQ(record.message, messages[i].message) << i;
        EXPECT_EQ(record.wParam, 16);
        EXPECT_EQ(record.lParam, -1);
        EXPECT_EQ(record.timeout, 50);
    }
}

TEST_F(SetupConfigTest, OverlongTextDropsTheWholeItem) {
    // 259 characters plus the terminator fill a 260-character field exactly, and 260 characters do
    // not fit.
    const std::wstring fits(259, L'a'), tooLong(260, L'b');
    std::wstring body = L"<CallProgramOnUninst>";
    body += L"<Program FileName=\"keep1.exe\" Cmdline=\"" + fits + L"\"/>";
    // A 300-character command line drops this item entirely instead of shortening it.
    body += L"<Program FileName=\"drop1.exe\" Cmdline=\"" + std::wstring(300, L'c') + L"\"/>";
    body += L"<Program FileName=\"" + tooLong + L"\"/>";
    // Each of these items is overlong in one field only, so each field's limit is checked on its
    // own.
    for (const wchar_t* field : {L"Type", L"FuncName", L"Para", L"SignType"})
        body += std::wstring(L"<Program FileName=\"drop.exe\" ") + field + L"=\"" + tooLong + L"\"/>";
    body += L"<Program FileName=\"keep2.exe\"/></CallProgramOnUninst>";
    // The window class limit is lower: 195 characters are kept and 196 drop the item.
    body += L"<CloseAllPrograms><Program WindowClass=\"" + std::wstring(195, L'w') + L"\"/>";
    body += L"<Program WindowClass=\"" + std::wstring(196, L'x') + L"\"/></CloseAllPrograms>";
    // System="64" makes the 64-bit load consider these items. An overlong Entry or Cmdline drops
    // an item, while a 259-character file name still fits.
    body += L"<RundllUnRegisterOnUnInst><Item System=\"64\" FileName=\"r.dll\" Entry=\"" + tooLong + L"\"/>";
    body += L"<Item System=\"64\" FileName=\"r.dll\" Cmdline=\"" + tooLong + L"\"/>";
    body += L"<Item System=\"64\" FileName=\"" + fits + L"\"/></RundllUnRegisterOnUnInst>";

    CSetupConfig config;
    ASSERT_TRUE(Load(config, body));
    // Of the eight Program items only keep1 and keep2 survive, in document order.
    ASSERT_EQ(config.GetUninstProgramCount(), 2);
    SetupProgram program;
    ASSERT_TRUE(config.GetUninstProgram(0, &program));
    EXPECT_STREQ(program.fileName, L"keep1.exe");
    EXPECT_EQ(std::wstring(program.cmdline), fits);
    ASSERT_TRUE(config.GetUninstProgram(1, &program));
    EXPECT_STREQ(program.fileName, L"keep2.exe");

    ASSERT_EQ(config.GetCloseProgramCount(), 1);
    SetupCloseProgram close;
    ASSERT_TRUE(config.GetCloseProgram(0, &close));
    EXPECT_EQ(std::wstring(close.windowClass), std::wstring(195, L'w'));

    ASSERT_EQ(config.RundllItems().size(), 1u);
    EXPECT_EQ(std::wstring(config.RundllItems()[0].fileName), fits);
}

TEST_F(SetupConfigTest, RundllItemsFollowTheSystemBitness) {
    const std::wstring body =
        LR"(<RundllUnRegisterOnUnInst>
        <Item FileName="none.dll"/>
        <Item System="64" FileName="a64.dll"/>
        <Item System="32" FileName="a32.dll"/>
        <Item System=" 64" FileName="blank.dll"/>
        <Item System="x64" FileName="other.dll"/>
        <Item System="64" FileName="b64.dll" Entry="E" Cmdline="/c" WaitTime="0x20"/>
    </RundllUnRegisterOnUnInst>)";
    CSetupConfig config;
    // With is64Bit TRUE only a System value of exactly "64" counts. A missing System, " 64" with a
    // leading space and "x64" are all skipped, leaving a64 and b64 in document order.
    ASSERT_TRUE(Load(config, body, TRUE));
    ASSERT_EQ(config.RundllItems().size(), 2u);
    EXPECT_STREQ(config.RundllItems()[0].fileName, L"a64.dll");
    EXPECT_STREQ(config.RundllItems()[1].fileName, L"b64.dll");
    EXPECT_STREQ(config.RundllItems()[1].entry, L"E");
    EXPECT_STREQ(config.RundllItems()[1].cmdline, L"/c");
    // WaitTime="0x20" is read as hex, giving 32.
    EXPECT_EQ(config.RundllItems()[1].waitTime, 32);

    ASSERT_TRUE(Load(config, body, FALSE));  // lists are emptied before each read
    ASSERT_EQ(config.RundllItems().size(), 1u);
    // The 32-bit load keeps only the item marked "32", and none of the 64-bit items from the
    // previous load remain.
    EXPECT_STREQ(config.RundllItems()[0].fileName, L"a32.dll");
}

TEST_F(SetupConfigTest, GettersCopyOnlyWhatFitsAndClearOutOfRangeRecords) {
    CSetupConfig config;
    ASSERT_TRUE(Load(config,
                     L"<Application MainApp=\"abcd\"/><CallProgramOnUninst><Program FileName=\"p\"/>"
                     L"</CallProgramOnUninst>"));
    wchar_t buffer[8] = L"zzzzzzz";
    // The size counts characters including the terminator, so "abcd" needs 5.
    EXPECT_TRUE(config.GetMainApp(buffer, 5));
    EXPECT_STREQ(buffer, L"abcd");
    wcscpy(buffer, L"zzzzzzz");
    EXPECT_FALSE(config.GetMainApp(buffer, 4));  // no room for the terminator
    // When the text does not fit, the buffer becomes an empty string rather than a partial copy.
    EXPECT_STREQ(buffer, L"");
    EXPECT_FALSE(config.GetMainApp(buffer, 0));
    EXPECT_FALSE(config.GetMainApp(nullptr, 8));

    SetupProgram program;
    // The record is filled with 0x55 bytes so the checks below can see that an out-of-range index
    // clears it, leaving an empty name and sync 0.
    memset(&program, 0x55, sizeof(program));
    EXPECT_FALSE(config.GetUninstProgram(1, &program));
    EXPECT_STREQ(program.fileName, L"");
    EXPECT_EQ(program.sync, 0);
    EXPECT_FALSE(config.GetUninstProgram(-1, &program));
    EXPECT_FALSE(config.GetUninstProgram(0, nullptr));
    // This project has no install-time lists or close programs, so index 0 is already out of range
    // for them.
    EXPECT_FALSE(config.GetCheckFile(0, buffer, 8));
    EXPECT_FALSE(config.GetInstProgram(0, &program));
    SetupCloseProgram close;
    EXPECT_FALSE(config.GetCloseProgram(0, &close));
}

TEST_F(SetupConfigTest, UnreadableProjectsAreRefused) {
    CSetupConfig config;
    EXPECT_FALSE(config.LoadProject(nullptr, TRUE));
    EXPECT_FALSE(config.LoadProject(L"", TRUE));
    EXPECT_FALSE(config.LoadProject((folder_.Path() + L"missing.olvaneprj").c_str(), TRUE));
    EXPECT_FALSE(config.LoadProject(folder_.Path().c_str(), TRUE));  // a folder

    std::wstring notXml = folder_.Path() + L"binary.olvaneprj";
    // A few binary bytes that are not XML, including an embedded zero; the length is given
    // explicitly so the zero is written too.
    ASSERT_TRUE(testing_support::WriteFileBytes(notXml, std::string("7z\xBC\xAF\x27\x1C\0\x04", 8)));
    EXPECT_FALSE(config.LoadProject(notXml.c_str(), TRUE));
    std::wstring truncated = folder_.Path() + L"truncated.olvaneprj";
    // The document is cut off inside an attribute value, so parsing fails.
    ASSERT_TRUE(config_tests::WriteUtf16File(truncated, config_tests::XmlDocument(L"<Setup><Main Version=\"1")));
    EXPECT_FALSE(config.LoadProject(truncated.c_str(), TRUE));
}

// Paths of 512 characters or more are refused before the file is looked at. The long spelling
// ("." steps) names a short path, so nothing on disk is deeper than usual.
TEST_F(SetupConfigTest, ProjectPathLengthLimit) {
    // Two names one character apart let any target length be reached with ".\" steps of two
    // characters each, since one of them always leaves an even remainder.
    const std::wstring names[] = {L"p.olvaneprj", L"pp.olvaneprj"};
    for (const std::wstring& name : names)
        ASSERT_TRUE(config_tests::WriteUtf16File(folder_.Path() + name, config_tests::XmlDocument(L"<Setup/>")));
    auto spelledAtLength = [&](size_t total) {
        for (const std::wstring& name : names) {
            // For example, a 40-character folder path and a target of 511 leave 460 for
            // "p.olvaneprj", which is even, so 230 steps are added.
            size_t rest = total - folder_.Path().size() - name.size();
            if (rest % 2) continue;
            std::wstring path = folder_.Path();
            for (size_t i = 0; i < rest / 2; ++i) path += L".\\";
            return path + name;
        }
        return std::wstring();
    };
    std::wstring longest = spelledAtLength(511), tooLong = spelledAtLength(512);
    ASSERT_EQ(longest.size(), 511u);
    ASSERT_EQ(tooLong.size(), 512u);

    CSetupConfig config;
    // An empty Setup element is enough for a successful load, so only the path length decides the
    // outcome here.
    EXPECT_TRUE(config.LoadProject(longest.c_str(), TRUE));
    EXPECT_FALSE(config.LoadProject(tooLong.c_str(), TRUE));
}

TEST(RemoveFolderTree, RemovesReadOnlyContentAndNestedFolders) {
    testing_support::TempFolder folder(L"remove-tree");
    std::wstring root = folder.Path() + L"unpacked";
    ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((root + L"\\sub\\deeper").c_str(), nullptr));
    for (const wchar_t* file : {L"\\a.txt", L"\\sub\\b.txt", L"\\sub\\deeper\\c.txt"})
        ASSERT_TRUE(testing_support::WriteFileBytes(root + file, "x"));
    // A read-only file and a read-only folder inside the tree must still be removed.
    ASSERT_TRUE(::SetFileAttributesW((root + L"\\sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW((root + L"\\sub").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(RemoveFolderTree(root));
    EXPECT_FALSE(testing_support::FileExists(root));
    EXPECT_TRUE(testing_support::FileExists(folder.Path()));  // only what was named
    // Removing a tree that no longer exists reports failure.
    EXPECT_FALSE(RemoveFolderTree(root));
    // A bare drive and the empty string are refused.
    EXPECT_FALSE(RemoveFolderTree(L"C:"));
    EXPECT_FALSE(RemoveFolderTree(L""));
}

}  // namespace
