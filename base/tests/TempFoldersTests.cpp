// Folders under the temporary directory: the private DACL, and which folder the temporary copy
// may remove as its own at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/TempFolders.h"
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
