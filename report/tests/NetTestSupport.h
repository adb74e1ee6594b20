#pragma once
// What the network tests share: the library under test, a callback that records what a task
// reports, and a way-1 client that records what reaches its parser.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/Owners.h"
#include "report/NetLibrary.h"

namespace testing_support {

// The signed Netlark.dll of this build, loaded into the process's holder; false when it fails.
bool LoadBuiltNetLibrary();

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

protected:
    void OnReply(const char* body) override { parsed_.push_back(body); }
    void OnFinished() override { ++finished_; }

private:
    std::vector<std::string> parsed_;
    int finished_ = 0;
};

}  // namespace testing_support
