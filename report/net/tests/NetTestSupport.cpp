/*
 * Holds helpers the network tests share: loading the built library into the CNetLibrary instance,
 * reading the machine identifiers as text, and two recorders. RecordingCallback stores each report
 * under its own mutex and sets a manual-reset event once a final state arrives. RecordingClient
 * notes which task reported before handing the report to CHttpTaskClient, and it reads the base's
 * parsed_ and finished_ under the base's lock_.
 */
#include "report/net/tests/NetTestSupport.h"

#include "base/Text.h"
#include "base/testsupport/TestSupport.h"
#include "report/identity/MachineId.h"
#include "report/identity/MachineId2.h"

namespace testing_support {

bool LoadBuiltNetLibrary() { return CNetLibrary::Instance()->Load(NETLARK_PATH) != FALSE; }

std::string MidText() {
    wchar_t buffer[260] = {};
    GetMachineIdW(buffer, 260);
    return base::WideToUtf8(buffer);
}

std::wstring Mid2Text() {
    wchar_t buffer[260] = {};
    GetMachineId2(buffer, 260);
    return buffer;
}

void RecordingCallback::OnComplete(IHttpTask*, const HttpTaskResult* result) {
    std::lock_guard<std::mutex> guard(lock_);
    states_.push_back(result->state);
    // Only state-2 reports add a body, and a null body is stored as the text "<null>".
    if (result->state == kHttpStateDone) bodies_.push_back(result->body ? result->body : "<null>");
    threadId_ = ::GetCurrentThreadId();
    // The event is manual-reset, so it stays set and every later WaitFinished succeeds at once.
    if (result->state >= kHttpStateDone) ::SetEvent(finished_.Get());
}

bool RecordingCallback::WaitFinished(DWORD timeoutMs) {
    return ::WaitForSingleObject(finished_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

std::vector<int> RecordingCallback::States() {
    std::lock_guard<std::mutex> guard(lock_);
    return states_;
}

std::vector<std::string> RecordingCallback::Bodies() {
    std::lock_guard<std::mutex> guard(lock_);
    return bodies_;
}

DWORD RecordingCallback::ThreadId() {
    std::lock_guard<std::mutex> guard(lock_);
    return threadId_;
}

std::vector<std::string> RecordingClient::Parsed() {
    // This takes the base class's lock_ through CAutoLocker rather than reportersLock_.
    _BaseModule::CAutoLocker guard(&lock_);
    return parsed_;
}

void RecordingClient::OnComplete(IHttpTask* task, const HttpTaskResult* result) {
    {
        std::lock_guard<std::mutex> guard(reportersLock_);
        // Only a task that differs from the last entry is appended, so back-to-back reports from
        // one task appear once.
        if (reporters_.empty() || reporters_.back() != task) reporters_.push_back(task);
    }
    CHttpTaskClient::OnComplete(task, result);
}

std::vector<IHttpTask*> RecordingClient::Reporters() {
    std::lock_guard<std::mutex> guard(reportersLock_);
    return reporters_;
}

int RecordingClient::Finished() {
    _BaseModule::CAutoLocker guard(&lock_);
    return finished_;
}

}  // namespace testing_support
