// A process whose archive engine lacks "CreateObject": the engine loads, but extraction and the
// configuration's start-up fail, and loading again keeps the engine it has.
#include <gtest/gtest.h>

#include "config/ArchiveEngine.h"
#include "config/ResourceUnpack.h"
#include "config/SetupConfig.h"
#include "config/tests/ConfigTestSupport.h"

namespace {

TEST(FakeEngine, ExtractionAndInitFail) {
    ASSERT_TRUE(LoadArchiveEngine((testing_support::ExecutableDirectory() + L"fake-engine\\7z.dll").c_str()));
    // Held once: the real engine does not take its place.
    ASSERT_TRUE(LoadArchiveEngine((testing_support::ExecutableDirectory() + L"7z.dll").c_str()));

    config_tests::PrivateTemp temp;
    CResourceUnpack resource;
    ASSERT_TRUE(resource.Load(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), L"SETUPCONFIG"));
    std::wstring folder;
    EXPECT_FALSE(resource.Unpack(folder));

    CSetupConfig config;
    EXPECT_FALSE(config.Init(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(209), L"SETUPCONFIG", L"ziver.olvaneprj"));
    EXPECT_EQ(config.GetUninstProgramCount(), 0);
    EXPECT_EQ(config.GetRootDirList()->GetCount(), 0);
    EXPECT_TRUE(config.UnpackFolder().empty());
}

TEST(FakeEngine, AMissingEngineDoesNotLoad) {
    CArchiveEngine engine;
    EXPECT_FALSE(engine.Load((testing_support::ExecutableDirectory() + L"no-such-folder\\7z.dll").c_str()));
    EXPECT_FALSE(engine.Load(nullptr));
    EXPECT_EQ(engine.Extract(L"C:\\none.7z", L"C:\\none"), -1);
}

}  // namespace
