// The product's service against a real service of the fixture registered with the service
// control manager, and without it.
#include <gtest/gtest.h>

#include "base/testsupport/TestSupport.h"
#include "base/Owners.h"
#include "engine/ProductService.h"
#include "engine/fixture/FixtureProcesses.h"

using namespace testing_support;

namespace {

bool WaitForState(const std::string& state, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (fixture::ServiceState() != state) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(50);
    }
    return true;
}

// Removes a service left by a failed run, so each test starts without one.
void RemoveLeftoverService() {
    base::UniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    base::UniqueService service(manager ? ::OpenServiceW(manager.Get(), kProductServiceName, SERVICE_ALL_ACCESS)
                                        : nullptr);
    if (!service) return;
    SERVICE_STATUS status = {};
    ::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    ::DeleteService(service.Get());
}

class ProductServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveLeftoverService();
        ASSERT_TRUE(WaitForState("not installed", 10000)) << fixture::ServiceState();
    }
    void TearDown() override { RemoveLeftoverService(); }
    TempFolder folder{L"svc"};
};

TEST_F(ProductServiceTest, WithoutTheServiceEveryCallFails) {
    EXPECT_EQ(StopServiceByName(kProductServiceName), E_FAIL);
    EXPECT_EQ(DeleteServiceByName(kProductServiceName), E_FAIL);
    CProductService service(kProductServiceName);
    EXPECT_FALSE(service.Stop());
    EXPECT_FALSE(service.Delete());
    EXPECT_FALSE(RemoveProductService());
}

TEST_F(ProductServiceTest, RunningServiceIsStoppedAndRemoved) {
    std::wstring program = folder.Path() + L"vorlixsvc.exe";
    ASSERT_TRUE(::CopyFileW(FIXTURE_OUT_DIR L"fixture-product.exe", program.c_str(), FALSE));
    ASSERT_TRUE(fixture::InstallService(program));
    ASSERT_EQ(fixture::ServiceState(), "running");

    EXPECT_TRUE(RemoveProductService());

    // Windows removes a service marked for deletion once it has stopped and its handles are
    // closed; until then it answers "marked for deletion".
    std::string state = fixture::ServiceState();
    EXPECT_TRUE(state == "not installed" || state == "marked for deletion" || state == "stopping" || state == "stopped")
        << state;
    EXPECT_TRUE(WaitForState("not installed", 10000)) << fixture::ServiceState();
    // The service program stopped on the request and left: its file can go.
    EXPECT_TRUE([&] {
        for (int i = 0; i < 100; ++i, ::Sleep(50))
            if (::DeleteFileW(program.c_str())) return true;
        return false;
    }());
}

TEST_F(ProductServiceTest, StopAndDeleteAnswerTheirResults) {
    std::wstring program = folder.Path() + L"vorlixsvc.exe";
    ASSERT_TRUE(::CopyFileW(FIXTURE_OUT_DIR L"fixture-product.exe", program.c_str(), FALSE));
    ASSERT_TRUE(fixture::InstallService(program));
    EXPECT_EQ(StopServiceByName(kProductServiceName), S_OK);
    EXPECT_TRUE(WaitForState("stopped", 10000)) << fixture::ServiceState();
    EXPECT_EQ(StopServiceByName(kProductServiceName), E_FAIL) << "a stopped service refuses the stop control";
    EXPECT_EQ(DeleteServiceByName(kProductServiceName), S_OK);
    EXPECT_TRUE(WaitForState("not installed", 10000)) << fixture::ServiceState();
    EXPECT_EQ(DeleteServiceByName(kProductServiceName), E_FAIL);
}

}  // namespace
