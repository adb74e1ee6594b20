// The version the identity decisions depend on, and the once-only creation shared by its objects.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "report/identity/OSVersionCheck.h"
#include "report/identity/StaticSingleton.h"

namespace {

TEST(OSVersionCheck, KernelAnswerWinsOverTheCompatibilityVersion) {
    // The test prefix is set to Windows 10; GetVersionEx alone tells an unmanifested program less.
    const OSVERSIONINFOEXW& version = COSVersionCheck::Instance()->GetOsVersion();
    EXPECT_EQ(version.dwMajorVersion, 10u);
    EXPECT_EQ(version.dwMinorVersion, 0u);
    EXPECT_GT(version.dwBuildNumber, 0u);
    EXPECT_EQ(OsVersionNumber(), 100u);
    EXPECT_EQ(COSVersionCheck::Instance(), COSVersionCheck::Instance());
}

class SlowToBuild : public static_singleton_base<SlowToBuild> {
public:
    static inline volatile LONG built = 0;

private:
    friend class static_singleton_base<SlowToBuild>;
    SlowToBuild() {
        ::InterlockedIncrement(&built);
        ::Sleep(50);  // concurrent first callers arrive while it is being made
    }
};

TEST(StaticSingleton, ConcurrentFirstCallersShareOneObject) {
    std::vector<SlowToBuild*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = SlowToBuild::Instance(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(SlowToBuild::built, 1);
    for (SlowToBuild* object : seen) {
        EXPECT_NE(object, nullptr);
        EXPECT_EQ(object, seen[0]);
    }
}

}  // namespace
