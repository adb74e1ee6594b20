#include "app/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemInfo, Windows10OrLaterDecision) {
    const struct {
        DWORD major, minor;
        bool expected;
    } cases[] = {
        {10, 0, true}, {11, 0, true}, {6, 4, true},  // 6.4: early Windows 10 previews
        {6, 3, false}, {6, 2, false}, {6, 1, false}, {5, 1, false}, {9, 9, false}, {6, 5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWindows10OrLaterVersion(c.major, c.minor), c.expected) << c.major << "." << c.minor;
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
    EXPECT_EQ(IsWindows10OrLater(), IsWindows10OrLater());  // cached answer stays
}

}  // namespace
