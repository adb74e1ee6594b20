#include "base/UserProfile.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include "base/Owners.h"
#include "base/Path.h"
#include "base/Text.h"

namespace {

// The profile the machine lists for this process's user is the one the process runs with, named
// where it really is.
TEST(UserProfile, TheListedProfileIsTheProcessUsersOwn) {
    wchar_t profile[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)));
    base::UniqueFile folder(::CreateFileW(profile, FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(folder);
    std::wstring reason;
    EXPECT_EQ(base::OwnProfileFolder(&reason), base::FinalPathOfHandle(folder.Get())) << base::WideToUtf8(reason);
    EXPECT_EQ(base::ProcessUserSid().compare(0, 4, L"S-1-"), 0);
}

// Inside means below a whole component of the folder, never the folder itself or a sibling that
// starts like it.
TEST(UserProfile, InsideMeansBelowTheFolder) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        bool inside;
    } cases[] = {
        {L"C:\\users\\root\\Temp", L"C:\\users\\root", true},
        {L"C:\\USERS\\ROOT\\Temp", L"C:\\users\\root", true},
        {L"C:\\users\\root\\a\\b", L"C:\\users\\root", true},
        {L"C:\\users\\root", L"C:\\users\\root", false},
        {L"C:\\users\\root\\", L"C:\\users\\root", false},
        {L"C:\\users\\rootkit\\Temp", L"C:\\users\\root", false},
        {L"C:\\users\\alice\\Temp", L"C:\\users\\root", false},
        {L"C:\\windows\\temp", L"C:\\users\\root", false},
        {L"C:\\users", L"C:\\users\\root", false},
        {L"C:\\x", L"C:\\", true},
        {L"C:\\users\\root\\Temp", L"", false},
        {L"", L"C:\\users\\root", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::IsStrictlyInside(c.path, c.folder), c.inside)
            << base::WideToUtf8(c.path) << " in " << base::WideToUtf8(c.folder);
}

}  // namespace
