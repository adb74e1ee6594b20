// Folders under the temporary directory: the private DACL, the holding folders' DACL and who may
// change a path, and which folder the temporary copy may remove as its own at the end.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "base/TempFolders.h"
#include "base/Text.h"
#include "base/testsupport/TestSupport.h"

using namespace testing_support;

namespace {

std::wstring TempDirectory() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    return temp;  // ends in a backslash
}

TEST(TempFolders, PrivateFolderOfTheElevatedProcess) {
    TempFolder folder{L"private"};
    std::wstring path = folder.Path() + L"unpack";
    base::UniqueLocalMem descriptor = PrivateFolderDescriptor();
    ExpectPrivateDacl(descriptor.Get());
    ASSERT_TRUE(CreatePrivateFolder(path, true));
    if (!ExpectPrivateFolderDacl(path))
        std::printf("Wine keeps no DACL given at creation: the folder's is not checked\n");
    // A folder already there is not ours: refused, not adopted.
    EXPECT_FALSE(CreatePrivateFolder(path, true));
    EXPECT_FALSE(CreatePrivateFolder(path, false));
    ASSERT_TRUE(CreatePrivateFolder(folder.Path() + L"plain", false));
    EXPECT_TRUE(::GetFileAttributesW((folder.Path() + L"plain").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(TempFolders, HoldingFolderIsForAdministratorsOnly) {
    TempFolder folder{L"holding"};
    std::wstring path = folder.Path() + L"held";
    base::UniqueLocalMem descriptor = HoldingFolderDescriptor();
    ExpectHoldingDacl(descriptor.Get());
    ASSERT_TRUE(CreateHoldingFolder(path));
    if (!ExpectHoldingFolderDacl(path))
        std::printf("Wine keeps no DACL given at creation: the folder's is not checked\n");
    EXPECT_FALSE(CreateHoldingFolder(path));  // one that is there is somebody else's
    MakeFile(folder.Path() + L"file");
    EXPECT_FALSE(CreateHoldingFolder(folder.Path() + L"file"));
}

// Who may rename, delete or re-permission a folder on the way to a name registered for the restart.
TEST(TempFolders, OnlyAdministratorsHoldTheRightsThatChangeAPath) {
    const ACCESS_MASK change = DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD;
    const struct {
        const wchar_t* sddl;
        bool beyondUsers;
    } cases[] = {
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true},  // users read and run
        {L"O:SYD:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)(A;;0x1200a9;;;AU)", true},
        {L"O:BAD:(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;BU)", true},  // passes to new children only
        {L"O:BAD:(D;;FA;;;BU)(A;;FA;;;BA)", true},              // a denial grants nothing
        {L"O:BAD:(A;;FA;;;BU)", false},                         // users in full control
        {L"O:BAD:(A;;0x10000;;;AU)", false},                    // DELETE: rename or remove it
        {L"O:BAD:(A;;0x40;;;AU)", false},                       // FILE_DELETE_CHILD: rename what is in it
        {L"O:BAD:(A;;0x40000;;;WD)", false},                    // WRITE_DAC
        {L"O:BAD:(A;;GA;;;WD)", false},                         // generic rights count as what they map to
        {L"O:BUD:(A;;FA;;;BA)", false},                         // a user owns it: may rewrite the DACL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(base::WideToUtf8(c.sddl));
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr));
        base::UniqueLocalMem owner(descriptor);
        EXPECT_EQ(OnlyAdministratorsHold(descriptor, change), c.beyondUsers);
    }
    EXPECT_FALSE(OnlyAdministratorsHold(nullptr, change));
    // A null DACL lets everybody do anything.
    SECURITY_DESCRIPTOR open = {};
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(admins);
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
    ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&open, admins, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_FALSE(OnlyAdministratorsHold(&open, change));
}

TEST(TempFolders, OnlyAGuidTmpFolderDirectlyInTheTemporaryDirectoryIsRemovable) {
    const std::wstring temp = TempDirectory();
    const std::wstring guid = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}.tmp";
    TempFolder elsewhere{L"selfdir"};
    MakeFile(temp + guid + L"\\Uninstall.exe");
    MakeFile(temp + guid + L"\\" + guid + L"\\inner.txt");
    MakeFile(temp + L"{6b29fc40-ca47-1067-b31d-00dd010662da}.tmp\\x");
    MakeFile(temp + L"{6B29FC40-CA47-1067-B31D-00DD010662DA}.tmp.old\\x");
    MakeFile(temp + L"{6B29FC40-CA47-1067-B31D-00DD010662DB}.tmp", "a file, not a folder");
    MakeFile(temp + L"Downloads\\x");
    MakeFile(elsewhere.Path() + guid + L"\\x");

    const struct {
        std::wstring folder;
        bool removable;
    } cases[] = {
        {temp + guid, true},
        {temp + guid + L"\\", true},
        {temp + L"{6b29fc40-ca47-1067-b31d-00dd010662da}.tmp", true},
        {temp + guid + L"\\" + guid, false},  // not directly in the temporary directory
        {elsewhere.Path() + guid, false},     // a GUID name somewhere else
        {temp + L"{6B29FC40-CA47-1067-B31D-00DD010662DA}.tmp.old", false},
        {temp + L"{6B29FC40-CA47-1067-B31D-00DD010662DB}.tmp", false},  // a file
        {temp + L"{6B29FC40-CA47-1067-B31D-00DD010662DC}.tmp", false},  // missing
        {temp + L"Downloads", false},
        {temp, false},
        {temp + guid + L"\\..", false},  // spells the temporary directory itself
        {elsewhere.Path(), false},
        {L"C:\\", false},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRemovableSelfFolder(c.folder), c.removable) << base::WideToUtf8(c.folder);

    for (const std::wstring& name :
         {guid, std::wstring(L"{6B29FC40-CA47-1067-B31D-00DD010662DA}.tmp.old"), std::wstring(L"Downloads")}) {
        RemoveTree(temp + name);
    }
    ::DeleteFileW((temp + L"{6B29FC40-CA47-1067-B31D-00DD010662DB}.tmp").c_str());
}

}  // namespace
