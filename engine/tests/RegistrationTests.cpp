// The product's shortcuts, keys, installed-programs entry and autorun: removed on uninstall and
// rebuilt by the keep mode, on this prefix's real shell, registry and task scheduler.
#include "engine/Registration.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <taskschd.h>

#include <string>
#include <vector>

#include "base/testsupport/TestSupport.h"
#include "base/ComPtr.h"
#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "config/SetupConfig.h"
#include "engine/AutorunTask.h"
#include "engine/FileRemoval.h"
#include "engine/Shortcuts.h"
#include "engine/fixture/FixtureHooks.h"
#include "engine/tests/HookTestSupport.h"

using namespace hook_tests;
using fixture::LinkTarget;
using testing_support::DeleteRegistryKeyItself;
using testing_support::FileExists;
using testing_support::MakeFile;
using testing_support::MakeRegistryLink;
using testing_support::RegistryKernelName;

namespace {

// The buffer is zeroed first and the call's result is not checked, so a folder that cannot be
// resolved comes back as an empty string rather than as garbage.
std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Opens for reading in the given registry view; any failure, including a denied open, counts as
// absent.
bool KeyExists(HKEY root, REGSAM view, const wchar_t* subKey) {
    base::CRegistryKey key;
    return key.Open(root, subKey, KEY_READ | view) == ERROR_SUCCESS;
}

// A failed creation ends only this helper; the calling test goes on, but it is already marked as
// failed.
void MakeKey(HKEY root, REGSAM view, const wchar_t* subKey) {
    base::CRegistryKey key;
    ASSERT_EQ(key.Create(root, subKey, KEY_ALL_ACCESS | view), ERROR_SUCCESS);
}

// What RegQueryValueExW reported for one value: whether it was read, its registry type, its stored
// size in bytes, and the text up to its first NUL.
struct RegString {
    bool present = false;
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring text;
};

RegString ReadString(HKEY root, REGSAM view, const wchar_t* subKey, const wchar_t* name) {
    RegString value;
    base::CRegistryKey key;
    if (key.Open(root, subKey, KEY_READ | view) != ERROR_SUCCESS) return value;
    wchar_t data[1024] = {};
    value.bytes = sizeof(data) - sizeof(wchar_t);
    value.present = ::RegQueryValueExW(key.Get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(data),
                                       &value.bytes) == ERROR_SUCCESS;
    // When the key opens but the value is missing, nothing is copied and the zeroed buffer gives
    // empty text.
    value.text = data;
    return value;
}

void WriteString(HKEY root, REGSAM view, const wchar_t* subKey, const wchar_t* name, const std::wstring& data) {
    base::CRegistryKey key;
    ASSERT_EQ(key.Create(root, subKey, KEY_ALL_ACCESS | view), ERROR_SUCCESS);
    // The size counts the terminating NUL, so a 10-character string is stored as 22 bytes. This is
    // the same form the autorun test expects EnableAutorun to write.
    key.SetValue(name, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

std::wstring Ini(const std::wstring& dir) {
    wchar_t value[16] = {};
    ::GetPrivateProfileStringW(L"auto_run", L"open", L"", value, 16, (dir + L"\\config.set").c_str());
    return value;
}

// The user's temporary folder, without its trailing separator: a folder the verdict refuses.
std::wstring UserTemp() {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW answers the length without its NUL, and that path ends in a separator, so
    // length - 1 drops the separator. A zero answer means failure and one above MAX_PATH means the
    // buffer was too small; both give an empty string, which the callers assert against.
    return length > 1 && length <= MAX_PATH ? std::wstring(temp, length - 1) : std::wstring();
}

// Fails as if the task scheduler class were not registered, so any code that obtains the service
// through gCreateTaskService sees the scheduler as unreachable.
HRESULT UnreachableScheduler(ITaskService**) { return REGDB_E_CLASSNOTREG; }

class SchedulerSeam {
public:
    // Saves the current factory before installing the failing one; the destructor puts it back
    // even when a fatal assertion ends the test early.
    SchedulerSeam() : saved_(gCreateTaskService) { gCreateTaskService = &UnreachableScheduler; }
    ~SchedulerSeam() { gCreateTaskService = saved_; }
    // Not copyable, so the saved factory is restored exactly once.
    SchedulerSeam(const SchedulerSeam&) = delete;
    SchedulerSeam& operator=(const SchedulerSeam&) = delete;

private:
    TaskServiceFactory saved_;
};

// Fixture shared by every test. Each test gets a fresh installation folder holding the fixture
// program under the product's name and a plain text file standing in as the uninstaller. TearDown
// removes the shortcuts, the installed-programs entry, the Run value and the task on the machine's
// real shell and registry, so one test's traces cannot satisfy or spoil the next one's checks.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Place(L"fixture-product.exe", scope.Install() + L"\\vuzezira.exe");
        MakeFile(scope.Install() + L"\\Uninstall.exe", "the uninstaller");
    }
    void TearDown() override {
        RemoveDesktopShortcuts();
        RemoveStartMenuShortcuts();
        DeleteUninstallRegistry();
        DeleteAutorunRegistry(kAutorunName);
        DeleteAutorunTask(kAutorunName);
    }
    // Members are built in declaration order and destroyed in reverse, so COM is up before the
    // hook scope exists and stays up until that scope is gone.
    base::ScopedCoInitialize com;
    HookScope scope;
};

}  // namespace

TEST_F(RegistrationTest, UninstallEntryHoldsExactlyTheTable) {
    const std::wstring& dir = scope.Install();
    WriteUninstallEntry(dir);
    struct Expected {
        const wchar_t* name;
        std::wstring text;
    } table[] = {{L"DisplayIcon", dir + L"\\Utils\\vorlixwallpaper.ico"},
                 {L"DisplayName", L"Vorlix动态壁纸"},
                 {L"DisplayVersion", L"3.1.4.1"},
                 {L"InstallLocation", dir},
                 {L"Publisher", L"Kestrune"},
                 {L"UninstallString", dir + L"\\Uninstall.exe"},
                 {L"URLInfoAbout", L""}};
    // Every row must be present, be a REG_SZ, hold exactly the table's text and have the size the
    // registry is known to report for it.
    for (const Expected& row : table) {
        RegString value = ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey, row.name);
        EXPECT_TRUE(value.present) << Utf8Of(row.name);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << Utf8Of(row.name);
        EXPECT_EQ(value.text, row.text) << Utf8Of(row.name);
        // Written without the terminating NUL; Wine's registry adds one to a non-empty string.
        size_t terminator = UnderWine() && !row.text.empty() ? sizeof(wchar_t) : 0;
        EXPECT_EQ(value.bytes, row.text.size() * sizeof(wchar_t) + terminator) << Utf8Of(row.name);
    }
    base::CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kUninstallEntryKey, KEY_READ | KEY_WOW64_32KEY), ERROR_SUCCESS);
    DWORD values = 0;
    ::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    // Exactly seven values, so the entry holds no value beyond the table's rows.
    EXPECT_EQ(values, 7u);

    // A main program without version information: an empty version.
    MakeFile(dir + L"\\vuzezira.exe", "MZ not versioned");
    WriteUninstallEntry(dir);
    RegString version = ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey, L"DisplayVersion");
    EXPECT_TRUE(version.present);
    EXPECT_EQ(version.text, L"");
    EXPECT_EQ(version.bytes, 0u);

    // The return value of 1 marks the entry as removed, and the log must record the deletion.
    EXPECT_EQ(DeleteUninstallRegistry(), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey));
    EXPECT_NE(scope.Log().find("Delete uninstall registry"), std::string::npos);
}

TEST_F(RegistrationTest, ProductKeysGoOnlyWhenTheProjectNamesTheAppPathsKey) {
    // Each product key is planted with a sub-key beneath it, so a removal that succeeds must take
    // sub-keys along with the key.
    auto plant = [] {
        MakeKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, (std::wstring(kTestAppPathsKey) + L"\\run_list").c_str());
        MakeKey(HKEY_CURRENT_USER, 0, L"Software\\VorlixWallPaper\\skin");
        MakeKey(HKEY_CURRENT_USER, 0, L"Software\\VuzeziRA");
        MakeKey(HKEY_CLASSES_ROOT, 0, L"VorlixWallpaper\\shell\\open");
    };
    auto present = [] {
        return std::vector<bool>{KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kTestAppPathsKey),
                                 KeyExists(HKEY_CURRENT_USER, 0, L"Software\\VorlixWallPaper"),
                                 KeyExists(HKEY_CURRENT_USER, 0, L"Software\\VuzeziRA"),
                                 KeyExists(HKEY_CLASSES_ROOT, 0, L"VorlixWallpaper")};
    };
    plant();
    // The project names the App Paths root and value but gives no SubKey; with it, all four keys
    // must survive.
    CSetupConfig withoutSubKey;
    ASSERT_TRUE(
        LoadTestProject(withoutSubKey, scope.Root(), L"<RegAppPath HKEY=\"HKEY_LOCAL_MACHINE\" Value=\"path\" />\r\n"));
    RemoveProductKeys(&withoutSubKey);
    EXPECT_EQ(present(), (std::vector<bool>{true, true, true, true}));

    CSetupConfig withSubKey;
    // Loaded with no extra project text, the project leads RemoveProductKeys to remove all four
    // keys.
    ASSERT_TRUE(LoadTestProject(withSubKey, scope.Root(), L""));
    RemoveProductKeys(&withSubKey);
    EXPECT_EQ(present(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(RegistrationTest, RepairReplacesTheOldShortcuts) {
    const std::wstring& dir = scope.Install();
    std::wstring commonDesktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY),
                 userDesktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    std::wstring commonPrograms = SpecialFolder(CSIDL_COMMON_PROGRAMS), userPrograms = SpecialFolder(CSIDL_PROGRAMS);
    const std::vector<std::wstring> old = {
        commonDesktop + L"\\Vorlix壁纸.lnk", userDesktop + L"\\Vorlix壁纸.lnk", userDesktop + L"\\Vorlix动态壁纸.lnk",
        commonPrograms + L"\\Vorlix壁纸\\Vorlix壁纸.lnk", userPrograms + L"\\Vorlix壁纸\\Vorlix壁纸.lnk"};
    // Parent folders are created first, since the start-menu links sit in a sub-folder that may
    // not exist; an already existing folder is harmless here.
    for (const std::wstring& link : old) {
        ::SHCreateDirectoryExW(nullptr, link.substr(0, link.find_last_of(L'\\')).c_str(), nullptr);
        ASSERT_TRUE(CreateShortcut((dir + L"\\vuzezira.exe").c_str(), nullptr, link.c_str(), nullptr, -1, false));
    }
    RepairShortcuts(dir);

    // Repair removes every old-named link in both the common and the user locations, along with
    // the emptied old start-menu folders.
    for (const std::wstring& link : old) EXPECT_FALSE(FileExists(link)) << Utf8Of(link);
    EXPECT_FALSE(FileExists(commonPrograms + L"\\Vorlix壁纸"));
    EXPECT_FALSE(FileExists(userPrograms + L"\\Vorlix壁纸"));
    std::wstring menu = commonPrograms + L"\\Vorlix动态壁纸";
    // The new links are made only in the common locations, and the uninstall link points at
    // Uninstall.exe.
    EXPECT_EQ(LinkTarget(commonDesktop + L"\\Vorlix动态壁纸.lnk"), dir + L"\\vuzezira.exe");
    EXPECT_EQ(LinkTarget(menu + L"\\Vorlix动态壁纸.lnk"), dir + L"\\vuzezira.exe");
    EXPECT_EQ(LinkTarget(menu + L"\\卸载Vorlix动态壁纸.lnk"), dir + L"\\Uninstall.exe");
    // Repair also rewrites the installed-programs entry for dir.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey, L"InstallLocation").text, dir);

    // And the uninstall takes them again.
    RemoveDesktopShortcuts();
    RemoveStartMenuShortcuts();
    EXPECT_FALSE(FileExists(commonDesktop + L"\\Vorlix动态壁纸.lnk"));
    EXPECT_FALSE(FileExists(menu));
}

TEST_F(RegistrationTest, RepairWithoutTheProgramLeavesTheEntryAlone) {
    const std::wstring& dir = scope.Install();
    ::DeleteFileW((dir + L"\\vuzezira.exe").c_str());
    // With the program deleted no shortcut can be made. Repair then writes no entry, and an empty
    // directory touches nothing either.
    EXPECT_FALSE(CreateShortcuts(dir));
    RepairShortcuts(dir);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey));
    RepairShortcuts(L"");  // nothing to repair, nothing touched
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey));
}

namespace {
// Paths that removal asks to delete at restart, collected by the recorder below in place of real
// scheduling.
std::vector<std::wstring> gRestartDeletions;
// Reports success so the code under test carries on as if the restart deletion had been scheduled.
BOOL RecordRestartDeletion(const wchar_t* path) {
    gRestartDeletions.push_back(path);
    return TRUE;
}
}  // namespace

// The desktop is the user's: a locked shortcut there waits for the restart only when it can be
// moved into a holding folder; one held against that is kept, never named where it is.
TEST_F(RegistrationTest, LockedShortcutIsNeverNamedAtTheRestartWhereItIs) {
    std::wstring link = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vorlix动态壁纸.lnk";
    ASSERT_TRUE(
        CreateShortcut((scope.Install() + L"\\vuzezira.exe").c_str(), nullptr, link.c_str(), nullptr, -1, false));
    RestartDeletion saved = gScheduleDeleteAtRestart;
    gScheduleDeleteAtRestart = &RecordRestartDeletion;
    // Cleared because the vector is global and would otherwise keep paths from an earlier run.
    gRestartDeletions.clear();
    {
        // Opened with no sharing, so the shortcut cannot be deleted or moved while this handle is
        // open.
        base::UniqueFile lock(::CreateFileW(link.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        RemoveDesktopShortcuts();
    }
    // Called after the lock is released, so the only restart deletions recorded are those that
    // removal queued up.
    RegisterHoldingFolders();
    gScheduleDeleteAtRestart = saved;
    // The seam is restored before this check, so a failure here leaves the real scheduling hook in
    // place.
    EXPECT_TRUE(gRestartDeletions.empty());
    // The link was kept where it was, so the test deletes it now that it is unlocked.
    EXPECT_TRUE(::DeleteFileW(link.c_str()));
}

TEST_F(RegistrationTest, WithoutTheSchedulerTheRunValueIsWrittenOnce) {
    // With the scheduler unreachable, enabling autorun falls back to the Run value under HKLM's
    // 32-bit view.
    SchedulerSeam seam;
    const std::wstring& dir = scope.Install();
    DeleteAutorunRegistry(kAutorunName);
    EXPECT_EQ(EnableAutorun(dir), 1);
    // The settings file records that autorun is on.
    EXPECT_EQ(Ini(dir), L"1");
    std::wstring wanted = L"\"" + dir + L"\\vuzezira.exe\" /autorun --from=task";
    RegString value = ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName);
    EXPECT_EQ(value.text, wanted);
    // Unlike the installed-programs entry, the Run value is stored with its terminator.
    EXPECT_EQ(value.bytes, (wanted.size() + 1) * sizeof(wchar_t));  // with its terminator
    EXPECT_NE(scope.Log().find("Add auto run register, " + Utf8Of(dir) + "\\vuzezira.exe"), std::string::npos);

    // The same text in another letter case is left as it is.
    std::wstring upper = wanted;
    // Uppercases every character, so "/autorun" becomes "/AUTORUN"; the comparison with the wanted
    // text ignores case, so the value is kept.
    for (wchar_t& c : upper) c = towupper(c);
    WriteString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName, upper);
    EXPECT_EQ(EnableAutorun(dir), 1);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName).text, upper);

    // Different text is replaced.
    WriteString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName, L"\"C:\\elsewhere.exe\"");
    EXPECT_EQ(EnableAutorun(dir), 1);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName).text, wanted);
    // Returns 0 because the failing factory gives no service to reach the task folder through.
    EXPECT_EQ(DeleteAutorunTask(kAutorunName), 0);  // the root folder cannot be reached

    AutorunRequest none;
    // A default request names no program, so it sets nothing and returns 0.
    EXPECT_EQ(SetAutorun(none), 0);  // no program: nothing
}

// The keep mode's settings file in a folder of the system named as the installation directory:
// the run's verdict refuses the folder, and no config.set is made there.
TEST_F(RegistrationTest, KeepModeWritesNoSettingsFileIntoARefusedDirectory) {
    SchedulerSeam seam;
    std::wstring userTemp = UserTemp();
    ASSERT_FALSE(userTemp.empty());
    // The user's temporary folder and the Microsoft folder under the common application data are
    // both refused by the run's verdict.
    for (const std::wstring& dir : {userTemp, SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Microsoft"}) {
        std::wstring file = dir + L"\\config.set";
        // The file must be absent beforehand, so that finding it afterwards can only mean
        // EnableAutorun wrote it.
        ASSERT_FALSE(testing_support::FileExists(file)) << Utf8Of(file);
        EnableAutorun(dir);
        bool written = testing_support::FileExists(file);
        ::DeleteFileW(file.c_str());
        EXPECT_FALSE(written) << Utf8Of(file);
        // The log must name the directory, together with the verdict on it.
        EXPECT_NE(scope.Log().find("installation directory " + Utf8Of(dir) + " is "), std::string::npos) << scope.Log();
    }
    DeleteAutorunRegistry(kAutorunName);
}

// The keep mode repairs nothing where there is no readable directory or a refused one: no shortcut,
// entry or Run value may point at "\\vuzezira.exe" or into a folder of the system. Its log says
// what it did.
TEST_F(RegistrationTest, KeepModeActsOnlyOnAnAcceptedDirectory) {
    SchedulerSeam seam;
    std::wstring userTemp = UserTemp();
    ASSERT_FALSE(userTemp.empty());
    std::wstring desktopLink = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Vorlix动态壁纸.lnk";
    // The empty directory stands for none being registered, and the user's temporary folder for a
    // refused one; neither may produce a shortcut, an entry or a Run value in either hive.
    for (const std::wstring& dir : {std::wstring(), userTemp}) {
        EXPECT_EQ(KeepInstallation(dir), 0) << Utf8Of(dir);
        EXPECT_FALSE(FileExists(desktopLink)) << Utf8Of(dir);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey)) << Utf8Of(dir);
        EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName).present) << Utf8Of(dir);
        EXPECT_FALSE(ReadString(HKEY_CURRENT_USER, 0, kRunKey, kAutorunName).present) << Utf8Of(dir);
    }
    EXPECT_NE(scope.Log().find("keep mode: no readable installation directory is registered"), std::string::npos)
        << scope.Log();
    EXPECT_NE(scope.Log().find("installation directory refused: keep mode skipped"), std::string::npos) << scope.Log();
    // No refused run may log a repair.
    EXPECT_EQ(scope.Log().find("shortcuts repaired"), std::string::npos) << scope.Log();

    const std::wstring& dir = scope.Install();
    EXPECT_EQ(KeepInstallation(dir), 1);
    EXPECT_EQ(LinkTarget(desktopLink), dir + L"\\vuzezira.exe");
    // The Run value begins with a quote, so the program path is expected at index 1, just after
    // it.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRunKey, kAutorunName).text.find(dir + L"\\vuzezira.exe"),
              1u);
    EXPECT_NE(scope.Log().find("keep mode in " + Utf8Of(dir) + ": shortcuts repaired, autorun ret = 1"),
              std::string::npos)
        << scope.Log();

    // Without the program no shortcut can be made, and the log says so.
    RemoveDesktopShortcuts();
    ::DeleteFileW((dir + L"\\vuzezira.exe").c_str());
    // With the program gone no shortcut can be made, so keep mode returns 0 and logs that the
    // shortcuts were not repaired.
    EXPECT_EQ(KeepInstallation(dir), 0);
    EXPECT_NE(scope.Log().find("shortcuts not repaired"), std::string::npos) << scope.Log();
}

// Every trace is there before the removal (the task as the product's installer registers it), so
// that each "gone" below is the removal's doing.
TEST_F(RegistrationTest, RemoveAutorunClearsEveryTrace) {
    const std::wstring& dir = scope.Install();
    std::wstring data = L"\"" + dir + L"\\vuzezira.exe\" /autorun --from=task";
    // The Run values to plant: the product's current and old names in both hives and both 64-bit
    // views, plus one unrelated value that must survive.
    const struct {
        HKEY root;
        REGSAM view;
        const wchar_t* name;
        bool removed;
    } runValues[] = {{HKEY_CURRENT_USER, 0, kAutorunName, true},
                     {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kAutorunName, true},
                     {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kOldAutorunName, true},
                     {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kOldAutorunName, true},
                     {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"SomethingElse", false}};
    for (const auto& value : runValues) {
        WriteString(value.root, value.view, kRunKey, value.name, data);
        ASSERT_TRUE(ReadString(value.root, value.view, kRunKey, value.name).present) << Utf8Of(value.name);
    }
    fixture::HookOptions task;
    task.disabledTask = true;
    // The fixture registers the task disabled, and exactly one task line confirms it is there
    // before the removal.
    ASSERT_TRUE(fixture::InstallRegistration(dir, L"", task));
    ASSERT_EQ(fixture::TaskLines().size(), 1u) << "the task to remove is registered";
    ::WritePrivateProfileStringW(L"auto_run", L"open", L"1", (dir + L"\\config.set").c_str());
    ASSERT_EQ(Ini(dir), L"1");
    // A single call must clear the product's Run values, the task and the settings flag.
    RemoveAutorun(dir);
    for (const auto& value : runValues)
        EXPECT_EQ(ReadString(value.root, value.view, kRunKey, value.name).present, !value.removed)
            << Utf8Of(value.name);
    EXPECT_EQ(fixture::TaskLines(), std::vector<std::string>()) << "the task is gone";
    // The flag is set to "0" rather than removed.
    EXPECT_EQ(Ini(dir), L"0");
    std::string log = scope.Log();
    EXPECT_NE(log.find("Delete AutoRun Registry, ret = 1"), std::string::npos) << log;
    EXPECT_NE(log.find("Delete AutoRun Task Schedule, ret = 1"), std::string::npos) << log;
    // The unrelated value is not among what TearDown deletes, so the test removes it here.
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_ALL_ACCESS | KEY_WOW64_64KEY) == ERROR_SUCCESS)
        key.DeleteValue(L"SomethingElse");
}

namespace {

// A key with a value and two levels of sub-keys; answers its kernel name.
std::wstring MakeTarget(HKEY root, const wchar_t* subKey) {
    base::CRegistryKey key;
    EXPECT_EQ(key.Create(root, subKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(L"keep", L"user data"), ERROR_SUCCESS);
    base::CRegistryKey deep;
    EXPECT_EQ(deep.Create(key.Get(), L"skin\\deep", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(deep.SetString(L"keep", L"deep data"), ERROR_SUCCESS);
    // The kernel-form name is what a registry link stores as its target.
    return RegistryKernelName(key.Get());
}

// Both values still reading their original text shows that neither the key nor its deepest sub-key
// was deleted or emptied.
bool TargetIntact(HKEY root, const wchar_t* subKey) {
    std::wstring path = std::wstring(subKey) + L"\\skin\\deep";
    return ReadString(root, 0, subKey, L"keep").text == L"user data" &&
           ReadString(root, 0, path.c_str(), L"keep").text == L"deep data";
}

bool KeyItselfExists(HKEY root, REGSAM view, const wchar_t* subKey) {
    base::CRegistryKey key;
    // REG_OPTION_OPEN_LINK opens a link key itself instead of following it, so this reports
    // whether the link remains regardless of its target.
    return key.Open(root, subKey, KEY_READ | view, REG_OPTION_OPEN_LINK) == ERROR_SUCCESS;
}

// Cleanup that ignores results, since the target may already be gone.
void DeleteTarget(HKEY root, const wchar_t* subKey) {
    ::RegDeleteTreeW(root, subKey);
    ::RegDeleteKeyW(root, subKey);
}

// The machine target lives under HKLM and the other two under HKCU, so the links cross hives as
// well as stay within one.
constexpr wchar_t kMachineTarget[] = L"SOFTWARE\\UninstLinkTarget";
constexpr wchar_t kUserTarget[] = L"Software\\UninstLinkTarget";
constexpr wchar_t kNestedTarget[] = L"Software\\UninstLinkTargetNested";

}  // namespace

// The product's keys made registry links to keys of others (one in HKLM), and a sub-key of the App
// Paths key made one: each link goes as a link, and what it names keeps its values and sub-keys.
TEST_F(RegistrationTest, RegistryLinksAreDeletedAsLinksAndTheirTargetsStay) {
    // One link to plant: where it sits and which key it leads to.
    struct Link {
        HKEY root;
        REGSAM view;
        std::wstring subKey;
        HKEY targetRoot;
        const wchar_t* target;
    };
    // A sub-key of the App Paths key, so the link is nested inside a key that the removal also
    // deletes.
    const std::wstring nested = std::wstring(kTestAppPathsKey) + L"\\run_list";
    const Link links[] = {
        {HKEY_CURRENT_USER, 0, L"Software\\VuzeziRA", HKEY_LOCAL_MACHINE, kMachineTarget},
        {HKEY_CURRENT_USER, 0, L"Software\\VorlixWallPaper", HKEY_CURRENT_USER, kUserTarget},
        {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, nested, HKEY_CURRENT_USER, kNestedTarget},
    };
    // The parent must exist before the nested link can be made under it.
    MakeKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kTestAppPathsKey);
    for (const Link& link : links) {
        // Clears any leftover key or link from an earlier run without following it.
        DeleteRegistryKeyItself(link.root, link.view, link.subKey.c_str());
        std::wstring target = MakeTarget(link.targetRoot, link.target);
        ASSERT_FALSE(target.empty());
        ASSERT_TRUE(MakeRegistryLink(link.root, link.view, link.subKey.c_str(), target));
        // The link leads to the target.
        ASSERT_EQ(ReadString(link.root, link.view, link.subKey.c_str(), L"keep").text, L"user data");
    }

    CSetupConfig config;
    ASSERT_TRUE(LoadTestProject(config, scope.Root(), L""));
    RemoveProductKeys(&config);

    for (const Link& link : links) {
        SCOPED_TRACE(Utf8Of(link.subKey));
        EXPECT_TRUE(TargetIntact(link.targetRoot, link.target));
        // The link itself is gone, while its target was checked above to keep all its values.
        EXPECT_FALSE(KeyItselfExists(link.root, link.view, link.subKey.c_str()));
        EXPECT_NE(scope.Log().find("registry key " + Utf8Of(link.subKey) + " is a link: removed as a link"),
                  std::string::npos)
            << scope.Log();
    }
    // The App Paths key that held the nested link is removed as well.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kTestAppPathsKey));
    // The links should already be gone; this also clears them after a failed run, then removes the
    // targets.
    for (const Link& link : links) {
        DeleteRegistryKeyItself(link.root, link.view, link.subKey.c_str());
        DeleteTarget(link.targetRoot, link.target);
    }
}

// A plain product key that holds a value named as a link's (of the link's type, naming another key)
// is no link: it goes with its sub-keys, and the key its value names is not touched.
TEST_F(RegistrationTest, APlainKeyHoldingALinkValueIsDeletedWithItsSubKeys) {
    const wchar_t* product = L"Software\\VorlixWallPaper";
    // Starts from no key, whether one was left as a plain key or as a link.
    DeleteRegistryKeyItself(HKEY_CURRENT_USER, 0, product);
    std::wstring target = MakeTarget(HKEY_CURRENT_USER, kUserTarget);
    ASSERT_FALSE(target.empty());
    // Created as an ordinary key with a sub-key tree, not with the create-link option, so the
    // value set below does not make it a link.
    MakeKey(HKEY_CURRENT_USER, 0, L"Software\\VorlixWallPaper\\skin\\deep");
    {
        base::CRegistryKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, product, KEY_SET_VALUE), ERROR_SUCCESS);
        // A REG_LINK value under the name a link uses, naming the target, stored without a
        // terminator.
        ASSERT_EQ(key.SetValue(L"SymbolicLinkValue", REG_LINK, target.data(),
                               static_cast<DWORD>(target.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    CSetupConfig config;
    ASSERT_TRUE(LoadTestProject(config, scope.Root(), L""));
    RemoveProductKeys(&config);

    // The key went with its sub-keys, yet the key its value names still holds its data.
    EXPECT_FALSE(KeyItselfExists(HKEY_CURRENT_USER, 0, product));
    EXPECT_TRUE(TargetIntact(HKEY_CURRENT_USER, kUserTarget));
    std::string log = scope.Log();
    // The log may neither call the key a link nor report a deletion failure.
    EXPECT_EQ(log.find("registry key Software\\VorlixWallPaper is a link"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be deleted"), std::string::npos) << log;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, product);  // a plain key, should it have stayed
    ::RegDeleteKeyW(HKEY_CURRENT_USER, product);
    DeleteTarget(HKEY_CURRENT_USER, kUserTarget);
}

// The keep mode's write of the installed-programs entry does not go through a link to another key.
TEST_F(RegistrationTest, UninstallEntryIsNotWrittenThroughARegistryLink) {
    DeleteUninstallRegistry();
    std::wstring target = MakeTarget(HKEY_CURRENT_USER, kUserTarget);
    // The entry's key is a link into HKCU, so any write that followed it would land in the target.
    ASSERT_TRUE(MakeRegistryLink(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey, target));
    WriteUninstallEntry(scope.Install());
    // No entry value reached the target, which keeps its own data.
    EXPECT_FALSE(ReadString(HKEY_CURRENT_USER, 0, kUserTarget, L"DisplayName").present);
    EXPECT_TRUE(TargetIntact(HKEY_CURRENT_USER, kUserTarget));
    EXPECT_NE(scope.Log().find("is a link: not written"), std::string::npos) << scope.Log();
    // The deletion removes the link itself, not the key it leads to.
    DeleteUninstallRegistry();  // the link as a link
    EXPECT_FALSE(KeyItselfExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey));
    EXPECT_TRUE(TargetIntact(HKEY_CURRENT_USER, kUserTarget));
    // Repeated as cleanup in case the link survived the checks above.
    DeleteRegistryKeyItself(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kUninstallEntryKey);
    DeleteTarget(HKEY_CURRENT_USER, kUserTarget);
}
