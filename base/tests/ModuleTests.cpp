/*
 * Tests the module path helpers against the running test program, and HoldForLoading against a
 * library copied into a temporary folder. While the hold lasts, every attempt to delete, replace,
 * rename or open the file for writing must fail. Yet the loader must still map it.
 */
#include "base/Module.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "base/testsupport/TestSupport.h"

namespace {

// The path is the folder, a backslash and this executable's name; the folder exists.
TEST(Module, PathAndFolderOfTheRunningExecutable) {
    const std::wstring path = base::ModulePath(), folder = base::ModuleDirectory();
    ASSERT_FALSE(folder.empty());
    ASSERT_GT(path.size(), folder.size() + 1);
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + L"\\") << base::WideToUtf8(path);
    EXPECT_EQ(base::UpperCase(path.substr(folder.size() + 1)), L"BASE_TESTS.EXE") << base::WideToUtf8(path);
    DWORD attributes = ::GetFileAttributesW(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << base::WideToUtf8(folder);
}

// A library held for loading cannot be changed, replaced, renamed or deleted between its signature
// check and its load, and the loader still maps it.
TEST(Module, ALibraryHeldForLoadingStaysAsItWasChecked) {
    testing_support::TempFolder folder{L"hold"};
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring library = folder.Path() + L"engine.dll", other = folder.Path() + L"other.dll";
    // A copy of a system library gives a real image the loader can map.
    ASSERT_TRUE(::CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), library.c_str(), FALSE));
    testing_support::MakeFile(other, "another library");
    {
        base::UniqueFile held = base::HoldForLoading(library);
        ASSERT_TRUE(held);
        EXPECT_FALSE(::DeleteFileW(library.c_str()));
        EXPECT_FALSE(::MoveFileExW(other.c_str(), library.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(::MoveFileW(library.c_str(), (library + L".away").c_str()));
        base::UniqueFile writer(::CreateFileW(library.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer) << "opened for writing while held";
        // LOAD_LIBRARY_SEARCH_SYSTEM32 limits where the library's own dependencies are looked for;
        // the library itself is named by its full path.
        base::UniqueModule loaded(::LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        EXPECT_TRUE(loaded) << "error " << ::GetLastError();
    }
    // The held file was closed at the end of the block above, before these checks and before the
    // temporary folder is removed. A folder or a missing file must give no hold.
    EXPECT_FALSE(base::HoldForLoading(folder.Path()));  // a folder
    EXPECT_FALSE(base::HoldForLoading(folder.Path() + L"missing.dll"));
}

}  // namespace
