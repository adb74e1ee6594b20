// The product's data folders in the user's application data. The link cases are laid out by
// make-link-fixture inside the user's profile (Wine makes no link from Windows code); the tests
// point the user's application data folders at them, as the user's own registry can.
#include "engine/UserDataFolders.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "base/Path.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/UserProfile.h"
#include "base/testsupport/TestSupport.h"

using namespace testing_support;
using base::WideToUtf8;

namespace {

std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Where make-link-fixture lays out the cases inside the profile, and their targets outside it.
std::wstring InProfile() { return Folder(CSIDL_PROFILE) + L"\\uninst-link-fixture\\"; }
const std::wstring kOutside = L"C:\\uninst-link-fixture\\userdata\\";

// Points the user's local and roaming application data folders elsewhere in both places the user's
// registry names them, and puts every value back as it was at the end of the scope.
class ScopedAppDataFolders {
public:
    ScopedAppDataFolders(const std::wstring& local, const std::wstring& roaming) {
        for (const wchar_t* key : {kUserShellFolders, kShellFolders}) {
            Set(key, L"Local AppData", local);
            Set(key, L"AppData", roaming);
        }
    }
    ~ScopedAppDataFolders() {
        for (const Saved& saved : saved_) {
            base::CRegistryKey key;
            if (key.Open(HKEY_CURRENT_USER, saved.key, KEY_SET_VALUE) != ERROR_SUCCESS) continue;
            if (saved.present)
                key.SetValue(saved.name, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
            else
                key.DeleteValue(saved.name);
        }
    }
    ScopedAppDataFolders(const ScopedAppDataFolders&) = delete;
    ScopedAppDataFolders& operator=(const ScopedAppDataFolders&) = delete;

private:
    static constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    static constexpr wchar_t kUserShellFolders[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    struct Saved {
        const wchar_t* key = nullptr;
        const wchar_t* name = nullptr;
        bool present = false;
        DWORD type = REG_SZ;
        std::vector<BYTE> data;
    };

    void Set(const wchar_t* subKey, const wchar_t* name, const std::wstring& value) {
        base::CRegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, subKey, KEY_QUERY_VALUE | KEY_SET_VALUE), ERROR_SUCCESS);
        Saved saved;
        saved.key = subKey;
        saved.name = name;
        DWORD size = 0;
        if (::RegQueryValueExW(key.Get(), name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
            saved.data.resize(size);
            saved.present =
                ::RegQueryValueExW(key.Get(), name, nullptr, &saved.type, saved.data.data(), &size) == ERROR_SUCCESS;
        }
        saved_.push_back(saved);
        ASSERT_EQ(key.SetValue(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    std::vector<Saved> saved_;
};

class UserDataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger().SetLogFile(logPath.c_str());
        ASSERT_NE(::GetFileAttributesW((InProfile() + L"product-link").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the link fixture is missing (run through CTest)";
    }
    std::string Log() { return ReadFileBytes(logPath); }
    bool Logged(const std::wstring& text) { return Log().find(WideToUtf8(text)) != std::string::npos; }

    // The steps as the uninstall takes them.
    void RemoveAsTheUninstallDoes(bool removeUserData) {
        RemoveUserDataFolder(UserDataFolder::kCefCache);
        RemoveUserDataFolder(UserDataFolder::kRoamingData);
        if (removeUserData) RemoveUserDataFolder(UserDataFolder::kLocalData);
    }

    // A link removed as itself is gone; under Wine, which opens it as its target, it stays and the
    // log says so. Its target is checked by the caller.
    void ExpectLinkGoneOrKept(const std::wstring& link) {
        if (FileExists(link)) {
            EXPECT_TRUE(Logged(L"kept the link " + link + L": what opens there is ")) << Log();
        }
        EXPECT_TRUE(Logged(link + L" is a link: the link is removed, not what it leads to")) << Log();
    }

    TempFolder folder{L"userdata"};
    std::wstring logPath = folder.Path() + L"ziver_uninst.log";
};

TEST_F(UserDataFoldersTest, TheUsersOwnFoldersAreRemoved) {
    const std::wstring local = Folder(CSIDL_LOCAL_APPDATA) + L"\\vuzezira",
                       roaming = Folder(CSIDL_APPDATA) + L"\\vuzezira";
    for (bool removeUserData : {false, true}) {
        SCOPED_TRACE(removeUserData);
        MakeFile(local + L"\\cef_cache\\Cache\\data_0");
        MakeFile(local + L"\\wallpapers\\mine.jpg");
        MakeFile(roaming + L"\\settings.json");
        RemoveAsTheUninstallDoes(removeUserData);
        EXPECT_FALSE(FileExists(local + L"\\cef_cache"));
        EXPECT_FALSE(FileExists(roaming));
        EXPECT_EQ(FileExists(local + L"\\wallpapers\\mine.jpg"), !removeUserData);
        EXPECT_EQ(FileExists(local), !removeUserData);
        EXPECT_EQ(Log().find(" kept "), std::string::npos) << Log();
        RemoveTree(local);
    }
}

// %LOCALAPPDATA%\vuzezira is a link to another vendor's folder, which has a cef_cache of its own
// (a junction needs no rights on Windows); so is the roaming one.
TEST_F(UserDataFoldersTest, ALinkAtTheProductFolderIsRemovedAsALinkNeverThroughIt) {
    const std::wstring local = InProfile() + L"product-link\\Local", roaming = InProfile() + L"product-link\\Roaming";
    ScopedAppDataFolders redirected(local, roaming);
    RemoveAsTheUninstallDoes(true);
    EXPECT_EQ(ReadFileBytes(kOutside + L"OtherVendor\\cef_cache\\keep.txt"), "vendor cache\n");
    EXPECT_EQ(ReadFileBytes(kOutside + L"OtherVendor\\settings.json"), "vendor settings\n");
    EXPECT_EQ(ReadFileBytes(kOutside + L"OtherRoaming\\settings.json"), "roaming settings\n");
    EXPECT_TRUE(Logged(L"kept " + local + L"\\vuzezira: it is a link, and no cef_cache is looked for through it"))
        << Log();
    ExpectLinkGoneOrKept(local + L"\\vuzezira");
    ExpectLinkGoneOrKept(roaming + L"\\vuzezira");
}

// %LOCALAPPDATA%\vuzezira\cef_cache is a link to a folder outside; the user's wallpapers beside it
// go only with the data.
TEST_F(UserDataFoldersTest, ALinkAtTheCacheFolderIsRemovedAsALinkNeverThroughIt) {
    const std::wstring local = InProfile() + L"cache-link\\Local", product = local + L"\\vuzezira";
    ScopedAppDataFolders redirected(local, InProfile() + L"cache-link\\Roaming");
    RemoveAsTheUninstallDoes(false);
    EXPECT_EQ(ReadFileBytes(kOutside + L"OtherCache\\keep.txt"), "other cache\n");
    EXPECT_EQ(ReadFileBytes(product + L"\\wallpapers\\mine.jpg"), "my wallpaper\n");
    ExpectLinkGoneOrKept(product + L"\\cef_cache");

    RemoveUserDataFolder(UserDataFolder::kLocalData);
    EXPECT_FALSE(FileExists(product + L"\\wallpapers"));
    EXPECT_EQ(ReadFileBytes(kOutside + L"OtherCache\\keep.txt"), "other cache\n");
}

// The user's registry names application data folders that are not in the user's own profile: in
// another user's profile, or in the profile but leading out of it. Nothing there is removed, with
// the data or without.
TEST_F(UserDataFoldersTest, FoldersNamedOutsideTheUsersOwnProfileAreLeftAlone) {
    const std::wstring profile = Folder(CSIDL_PROFILE);
    const std::wstring other = profile.substr(0, profile.find_last_of(L'\\')) + L"\\alice";
    ASSERT_EQ(::GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES) << "a profile of that name exists";
    struct Case {
        const char* name;
        std::wstring local, roaming;   // as the registry names them
        std::wstring localFiles;       // where the local folder's files really are
        std::wstring roamingSettings;  // where the roaming folder's file really is
    };
    const Case cases[] = {
        {"another user's profile", other + L"\\AppData\\Local", other + L"\\AppData\\Roaming",
         other + L"\\AppData\\Local\\vuzezira", other + L"\\AppData\\Roaming\\vuzezira\\settings.json"},
        {"a link in the profile to a folder outside", InProfile() + L"known-link\\Local",
         InProfile() + L"known-link\\Roaming", kOutside + L"Elsewhere\\Local\\vuzezira",
         kOutside + L"Elsewhere\\Roaming\\vuzezira\\settings.json"},
    };
    MakeFile(cases[0].localFiles + L"\\cef_cache\\keep.txt", "elsewhere cache\n");
    MakeFile(cases[0].roamingSettings, "elsewhere settings\n");
    for (const Case& c : cases) {
        for (bool removeUserData : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (removeUserData ? ", with the data" : ", without the data"));
            ScopedAppDataFolders redirected(c.local, c.roaming);
            RemoveAsTheUninstallDoes(removeUserData);
            EXPECT_EQ(ReadFileBytes(c.localFiles + L"\\cef_cache\\keep.txt"), "elsewhere cache\n");
            EXPECT_EQ(ReadFileBytes(c.roamingSettings), "elsewhere settings\n");
            for (const std::wstring& named : {c.local, c.roaming})
                EXPECT_TRUE(Logged(L"kept " + named + L"\\vuzezira: it is not in this user's profile " + profile))
                    << Log();
        }
    }
    RemoveTree(other);
}

// The machine's profile list decides what the user's own profile is. An entry that is missing, or
// that names a variable the user sets, names no profile: nothing is removed, and the log says why.
TEST_F(UserDataFoldersTest, WithoutTheProfileTheMachineListsNothingIsRemoved) {
    const std::wstring entry =
        L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + base::ProcessUserSid();
    base::CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, entry.c_str(), KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(::RegQueryValueExW(key.Get(), L"ProfileImagePath", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> listed(size);
    ASSERT_EQ(::RegQueryValueExW(key.Get(), L"ProfileImagePath", nullptr, &type, listed.data(), &size), ERROR_SUCCESS);
    const std::wstring local = Folder(CSIDL_LOCAL_APPDATA) + L"\\vuzezira",
                       roaming = Folder(CSIDL_APPDATA) + L"\\vuzezira";
    const struct {
        const char* name;
        const wchar_t* value;  // null: no value
        const wchar_t* reason;
    } cases[] = {
        {"no entry", nullptr, L"the machine lists no profile for this user"},
        {"a variable of the user's", L"%USERPROFILE%", L"the listed profile names variables of the user's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile(local + L"\\cef_cache\\Cache\\data_0");
        MakeFile(roaming + L"\\settings.json");
        if (c.value)
            ASSERT_EQ(key.SetValue(L"ProfileImagePath", REG_EXPAND_SZ, c.value,
                                   static_cast<DWORD>((wcslen(c.value) + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        else
            ASSERT_EQ(key.DeleteValue(L"ProfileImagePath"), ERROR_SUCCESS);
        RemoveAsTheUninstallDoes(true);
        key.SetValue(L"ProfileImagePath", type, listed.data(), static_cast<DWORD>(listed.size()));
        EXPECT_TRUE(FileExists(local + L"\\cef_cache\\Cache\\data_0"));
        EXPECT_TRUE(FileExists(roaming + L"\\settings.json"));
        EXPECT_TRUE(Logged(L"kept " + local + L": " + c.reason)) << Log();
        EXPECT_TRUE(Logged(L"kept " + roaming + L": " + c.reason)) << Log();
    }
    RemoveTree(local);
    RemoveTree(roaming);
}

}  // namespace
