/*
 * Checks the path-splitting helpers with one table. Each row gives a path's root length, parent,
 * file name and its join with "x". Then checks the existence queries against a temporary folder, a
 * file in it and a missing name.
 */
#include "base/Path.h"

#include <gtest/gtest.h>

#include "base/Text.h"
#include "base/testsupport/TestSupport.h"

namespace {

using base::WideToUtf8;

TEST(Path, RootsSeparatorsAndTrailingSeparatorsInOneTable) {
    const struct {
        const wchar_t* path;
        size_t root;
        const wchar_t* parent;
        const wchar_t* fileName;
        const wchar_t* joined;  // with "x"
    } cases[] = {
        {L"C:\\a\\b.exe", 3, L"C:\\a", L"b.exe", L"C:\\a\\b.exe\\x"},
        {L"C:\\a", 3, L"C:\\", L"a", L"C:\\a\\x"},
        {L"C:\\a\\\\", 3, L"C:\\", L"a", L"C:\\a\\x"},
        {L"C:\\a\\\\b", 3, L"C:\\a", L"b", L"C:\\a\\\\b\\x"},
        {L"C:\\", 3, L"", L"", L"C:\\x"},
        {L"C:", 2, L"", L"", L"C:\\x"},
        {L"c:/a/b", 3, L"c:/a", L"b", L"c:/a/b\\x"},
        {L"C:\\a/", 3, L"C:\\", L"a", L"C:\\a\\x"},
        {L"\\a", 1, L"\\", L"a", L"\\a\\x"},
        {L"\\\\server\\share\\a", 14, L"\\\\server\\share", L"a", L"\\\\server\\share\\a\\x"},
        {L"\\\\server\\share\\", 14, L"", L"", L"\\\\server\\share\\x"},
        {L"\\\\server\\share", 14, L"", L"", L"\\\\server\\share\\x"},
        {L"//server/share/a", 14, L"//server/share", L"a", L"//server/share/a\\x"},
        {L"\\\\server", 8, L"", L"", L"\\\\server\\x"},
        {L"\\\\?\\C:\\a", 7, L"\\\\?\\C:\\", L"a", L"\\\\?\\C:\\a\\x"},
        {L"\\\\?\\C:\\", 7, L"", L"", L"\\\\?\\C:\\x"},
        {L"\\\\?\\C:\\a/b", 7, L"\\\\?\\C:\\", L"a/b", L"\\\\?\\C:\\a/b\\x"},  // "/" is no separator there
        {L"\\\\?\\UNC\\server\\share\\a", 20, L"\\\\?\\UNC\\server\\share", L"a", L"\\\\?\\UNC\\server\\share\\a\\x"},
        {L"\\\\?\\UNC\\server", 14, L"", L"", L"\\\\?\\UNC\\server\\x"},
        {L"\\\\.\\C:\\a", 7, L"\\\\.\\C:\\", L"a", L"\\\\.\\C:\\a\\x"},
        {L"\\\\.\\pipe\\name", 8, L"\\\\.\\pipe", L"name", L"\\\\.\\pipe\\name\\x"},
        {L"a\\b", 0, L"a", L"b", L"a\\b\\x"},
        {L"name", 0, L"", L"name", L"name\\x"},
        {L"", 0, L"", L"", L"x"},
    };
    // Each row is checked by all four functions, and a failure prints the path as UTF-8.
    for (const auto& c : cases) {
        std::string at = WideToUtf8(c.path);
        EXPECT_EQ(base::PathRootLength(c.path), c.root) << at;
        EXPECT_EQ(base::ParentPath(c.path), c.parent) << at;
        EXPECT_EQ(base::PathFileName(c.path), c.fileName) << at;
        EXPECT_EQ(base::JoinPath(c.path, L"x"), c.joined) << at;
    }
}

TEST(Path, ExistsAndIsFileAskTheFileSystem) {
    testing_support::TempFolder folder(L"path");
    std::wstring file = folder.Path() + L"file.txt";
    testing_support::MakeFile(file);
    // Path() ends with a separator, since names are appended to it directly. An empty path must
    // answer false to all three queries.
    const struct {
        std::wstring path;
        bool exists, isFile, isDirectory;
    } cases[] = {
        {file, true, true, false},
        {folder.Path(), true, false, true},
        {folder.Path() + L"missing", false, false, false},
        {L"", false, false, false},
    };
    for (const auto& c : cases) {
        std::string at = WideToUtf8(c.path);
        EXPECT_EQ(base::PathExists(c.path), c.exists) << at;
        EXPECT_EQ(base::IsExistingFile(c.path), c.isFile) << at;
        EXPECT_EQ(base::IsExistingDirectory(c.path), c.isDirectory) << at;
    }
    // A null pointer must answer false as well.
    EXPECT_FALSE(base::PathExists(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(base::IsExistingFile(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(base::IsExistingDirectory(static_cast<const wchar_t*>(nullptr)));
}

}  // namespace
