#pragma once
// What the network tests share: the library under test, a callback that records what a task
// reports, and a way-1 client that records what reaches its parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/Owners.h"
#include "report/net/NetLibrary.h"
#include "report/net/tests/LoopbackServer.h"

namespace testing_support {

// The signed Netlark.dll of this build, loaded into the process's holder; false when it fails.
bool LoadBuiltNetLibrary();

// This machine's identifiers as the program reads them.
std::string MidText();
std::wstring Mid2Text();

// A loopback server, the built library in the process's holder, and UNINST_TEST_SERVER naming the
// server for the test's duration.
class ServerAndLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.IsListening());
        ASSERT_TRUE(LoadBuiltNetLibrary());
    }
    LoopbackServer server;
    ScopedTestServerVariable variable{server.HostPort()};
};

class RecordingCallback : public IHttpTaskCallback {
public:
    void OnComplete(IHttpTask* task, const HttpTaskResult* result) override;
    // Whether a final state (2 or above) arrived within timeoutMs.
    bool WaitFinished(DWORD timeoutMs);
    std::vector<int> States();
    std::vector<std::string> Bodies();  // of the state-2 reports
    DWORD ThreadId();                   // of the last report

private:
    std::mutex lock_;
    std::vector<int> states_;
    std::vector<std::string> bodies_;
    DWORD threadId_ = 0;
    base::UniqueHandle finished_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class RecordingClient : public CHttpTaskClient {
public:
    using CHttpTaskClient::DropTask;
    using CHttpTaskClient::HasTask;
    using CHttpTaskClient::StartTask;
    std::vector<std::string> Parsed();
    int Finished();
    // Records which task reported before the client's own filter looks at it.
    void OnComplete(IHttpTask* task, const HttpTaskResult* result) override;
    std::vector<IHttpTask*> Reporters();

protected:
    void OnReply(const char* body) override { parsed_.push_back(body); }
    void OnFinished() override { ++finished_; }

private:
    std::vector<std::string> parsed_;
    int finished_ = 0;
    std::mutex reportersLock_;
    std::vector<IHttpTask*> reporters_;
};

}  // namespace testing_support
