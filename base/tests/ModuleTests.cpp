#include "base/Module.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/Text.h"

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

}  // namespace
