// The image path of a process as the kernel names it: the same for a process that has not run a
// line yet (its module list is still empty) and through a handle with the least query right.
#include "base/ProcessImage.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Owners.h"
#include "base/Text.h"
#include "base/SystemInfo.h"

namespace {

std::wstring OwnPath() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return std::wstring(path, length);
}

// Another run of this test program, held before its first instruction until the test ends it.
struct SuspendedChild {
    SuspendedChild() {
        std::wstring program = OwnPath(), commandLine = L"\"" + program + L"\" --gtest_list_tests";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &startup, &info))
            return;
        process.Reset(info.hProcess);
        thread.Reset(info.hThread);
        id = info.dwProcessId;
    }
    ~SuspendedChild() {
        if (!process) return;
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 5000);
    }
    base::UniqueHandle process, thread;
    DWORD id = 0;
};

TEST(ProcessImage, AProcessThatHasNotStartedRunningIsNamed) {
    SuspendedChild child;
    ASSERT_TRUE(child.process);
    std::wstring path;
    DWORD error = 0;
    ASSERT_TRUE(base::ReadProcessImagePath(child.id, path, &error)) << error;
    EXPECT_EQ(_wcsicmp(path.c_str(), OwnPath().c_str()), 0) << base::WideToUtf8(path);
}

TEST(ProcessImage, AHandleWithOnlyTheLimitedQueryRightIsEnough) {
    SuspendedChild child;
    ASSERT_TRUE(child.process);
    base::UniqueHandle limited(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child.id));
    ASSERT_TRUE(limited);
    std::wstring path;
    ASSERT_TRUE(base::ReadProcessImagePath(limited.Get(), path));
    EXPECT_EQ(_wcsicmp(path.c_str(), OwnPath().c_str()), 0) << base::WideToUtf8(path);
}

// Ids that name no process one may open: the idle process and one far past any given out.
TEST(ProcessImage, AnIdOfNoProcessIsNotNamed) {
    for (DWORD id : {0ul, 0xFFFFFFF0ul}) {
        std::wstring path = L"unchanged";
        DWORD error = 0;
        EXPECT_FALSE(base::ReadProcessImagePath(id, path, &error)) << id;
        EXPECT_NE(error, 0u) << id;
        EXPECT_EQ(path, L"unchanged") << id;
    }
}

// The test build is 64-bit on 64-bit Windows: its children are not WoW64 processes.
TEST(ProcessImage, BitnessOfAProcess) {
    SuspendedChild child;
    ASSERT_TRUE(child.process);
    bool is32Bit = true;
    ASSERT_TRUE(base::IsProcess32Bit(child.process.Get(), Is64BitSystem() != FALSE, is32Bit));
    EXPECT_EQ(is32Bit, kIs32BitProcess);
    ASSERT_TRUE(base::IsProcess32Bit(child.process.Get(), false, is32Bit));
    EXPECT_TRUE(is32Bit) << "every process of 32-bit Windows is 32-bit";
}

}  // namespace
