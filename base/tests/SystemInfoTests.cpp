#include "base/SystemInfo.h"

#include <gtest/gtest.h>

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
