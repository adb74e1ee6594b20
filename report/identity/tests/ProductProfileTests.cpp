// Which product the uninstaller serves, from what stands beside it, and that product's PID.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include "base/testsupport/TestSupport.h"
#include "report/identity/ProductProfile.h"
#include "report/identity/tests/TestRegistryKey.h"

using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

TEST(ProductProfile, ResolvedFromTheMainProgramBesideTheExecutable) {
    TempFolder install(L"profile");
    const std::wstring uninstaller = install.Path() + L"Uninstall.exe";
    EXPECT_EQ(ResolveProductIdFrom(uninstaller, 0), 0);  // the relocated copy: nothing beside it

    ASSERT_TRUE(WriteFileBytes(install.Path() + L"vuzezira.exe", "MZ"));
    EXPECT_EQ(ResolveProductIdFrom(uninstaller, 0), kThisProductId);
    EXPECT_EQ(ProfileProductCode(kThisProductId), L"vuzezira");
    EXPECT_EQ(ProfileRegistryKey(kThisProductId), L"SOFTWARE\\VorlixWallPaper");
    EXPECT_EQ(ResolveProductIdFrom(uninstaller, -1), 0);

    // Levels go up from the executable's folder.
    ::CreateDirectoryW((install.Path() + L"sub").c_str(), nullptr);
    EXPECT_EQ(ResolveProductIdFrom(install.Path() + L"sub\\Uninstall.exe", 1), kThisProductId);
    EXPECT_EQ(ResolveProductIdFrom(install.Path() + L"sub\\Uninstall.exe", 0), 0);
}

TEST(ProductProfile, TheTestProgramsFolderHasNoProduct) {
    // Like the relocated copy in its temporary folder: empty answers.
    EXPECT_EQ(ResolveProductId(0), 0);
    EXPECT_EQ(GetProfileProductCode(0), L"");
    EXPECT_EQ(GetProfilePid(0), L"");
    EXPECT_EQ(ProfileProductCode(0), L"");
}

TEST(ProductProfile, PidHiveRule) {
    for (int id : {3, 60, 63, 64, 65}) EXPECT_TRUE(ProfilePidIsPerUser(id)) << id;
    for (int id : {61, 62, 66, 72}) EXPECT_FALSE(ProfilePidIsPerUser(id)) << id;
}

TEST(ProductProfile, PidPerUser) {
    const std::wstring path = L"Software\\VorlixUninstTests\\pid-" + std::to_wstring(::GetCurrentProcessId());
    const wchar_t pid[] = L"P-4711";
    ASSERT_EQ(::SHSetValueW(HKEY_CURRENT_USER, path.c_str(), L"PID", REG_SZ, pid, sizeof pid), ERROR_SUCCESS);
    EXPECT_EQ(ReadProfilePid(kThisProductId, path), L"P-4711");
    EXPECT_EQ(ReadProfilePid(kThisProductId, path + L"\\missing"), L"");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VorlixUninstTests");
}

TEST(ProductProfile, PidMachineWideInThe32BitView) {
    TestRegistryKey key(L"pid");
    const int machineWideId = 61;
    EXPECT_EQ(ReadProfilePid(machineWideId, key.Path()), L"");
    const wchar_t pid[] = L"P-0815";
    ASSERT_TRUE(key.Write(L"PID", REG_SZ, pid, sizeof pid));
    EXPECT_EQ(ReadProfilePid(machineWideId, key.Path()), L"P-0815");
    DWORD number = 5;
    ASSERT_TRUE(key.Write(L"PID", REG_DWORD, &number, sizeof number));
    EXPECT_EQ(ReadProfilePid(machineWideId, key.Path()), L"");
    // Data whose last character is not a terminator is refused. (The registry adds a forgotten
    // terminator when one follows the data in memory, so none may follow here.)
    ASSERT_TRUE(key.Write(L"PID", REG_SZ, L"ABCDE", 4 * sizeof(wchar_t)));
    EXPECT_EQ(ReadProfilePid(machineWideId, key.Path()), L"");
}

}  // namespace
