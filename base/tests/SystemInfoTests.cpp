#include "base/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WindowsVersion.h"

namespace {

TEST(SystemInfo, Windows10OrLaterDecision) {
    const struct {
        DWORD major, minor;
        bool expected;
    } cases[] = {
        {10, 0, true}, {11, 0, true}, {6, 4, true},  // 6.4: early Windows 10 previews
        {6, 3, false}, {6, 2, false}, {6, 1, false}, {5, 1, false}, {9, 9, false}, {6, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWindows10OrLaterVersion(c.major, c.minor), c.expected) << c.major << "." << c.minor;
}

TEST(SystemInfo, NativeArchitectureDecision) {
    EXPECT_TRUE(IsNative64BitArchitecture(PROCESSOR_ARCHITECTURE_AMD64));
    EXPECT_TRUE(IsNative64BitArchitecture(PROCESSOR_ARCHITECTURE_IA64));
    EXPECT_TRUE(IsNative64BitArchitecture(12));  // ARM64
    EXPECT_FALSE(IsNative64BitArchitecture(PROCESSOR_ARCHITECTURE_INTEL));
    EXPECT_FALSE(IsNative64BitArchitecture(PROCESSOR_ARCHITECTURE_ARM));
    EXPECT_FALSE(IsNative64BitArchitecture(PROCESSOR_ARCHITECTURE_UNKNOWN));
}

// What each build sees on each kind of Windows; the test build runs only the 64-bit-on-64-bit row.
TEST(SystemInfo, NativeFoldersByBitness) {
    const struct {
        bool is32BitProcess, is64BitSystem;
        const wchar_t* systemFolder;
        std::vector<std::wstring> programFolderVariables;
    } cases[] = {
        {true, true, L"Sysnative", {L"ProgramW6432", L"CommonProgramW6432"}},  // the shipping build on x64
        {true, false, L"System32", {}},                                        // the shipping build on x86
        {false, true, L"System32", {}},                                        // the test build
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "32-bit process " << c.is32BitProcess << ", 64-bit system "
                                        << c.is64BitSystem);
        EXPECT_STREQ(NativeSystemFolderName(c.is32BitProcess, c.is64BitSystem), c.systemFolder);
        std::vector<std::wstring> names;
        for (const wchar_t* name : NativeProgramFolderVariables(c.is32BitProcess, c.is64BitSystem))
            names.push_back(name);
        EXPECT_EQ(names, c.programFolderVariables);
    }
    EXPECT_FALSE(kIs32BitProcess) << "the tests run the 64-bit build";
}

// The test prefix is a 64-bit Wine set to Windows 10.
TEST(SystemInfo, TheTestPrefixIs64BitWindows10) {
    EXPECT_TRUE(IsWindows10OrLater());
    EXPECT_TRUE(Is64BitSystem());
}

// The kernel tells the prefix's real version; GetVersionEx tells this program, which has no
// manifest entry for Windows 8.1 or later, what such programs are told.
TEST(WindowsVersion, KernelAndShimmedAnswersOfTheTestPrefix) {
    const base::WindowsVersion& kernel = base::KernelWindowsVersion();
    EXPECT_EQ(kernel.major, 10u);
    EXPECT_EQ(kernel.minor, 0u);
    EXPECT_GT(kernel.build, 0u);
    EXPECT_LT(kernel.build, 0x10000000u);  // without the build-type flag bits
    const OSVERSIONINFOEXW& shimmed = base::ShimmedWindowsVersion();
    EXPECT_EQ(shimmed.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXW));
    EXPECT_EQ(shimmed.dwMajorVersion, 6u);
    EXPECT_EQ(shimmed.dwMinorVersion, 2u);
}

}  // namespace
