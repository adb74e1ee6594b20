// Netlark.dll and the program's two ways of sending, against a loopback server that records what
// it receives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/Text.h"
#include "base/testsupport/TestSupport.h"
#include "report/net/NetLibrary.h"
#include "report/net/tests/LoopbackServer.h"
#include "report/net/tests/NetTestSupport.h"

using namespace testing_support;

namespace {

// Tasks are released through Release rather than deleted.
struct TaskDeleter {
    void operator()(IHttpTask* task) const { task->Release(); }
};

// This is null when the library has no factory, which the tests' ASSERT_TRUE(task) catches.
std::unique_ptr<IHttpTask, TaskDeleter> NewTask() {
    IHttpTaskFactory* factory = CNetLibrary::Instance()->Factory();
    return std::unique_ptr<IHttpTask, TaskDeleter>(factory ? factory->CreateTask() : nullptr);
}

std::wstring Url(const LoopbackServer& server, const std::wstring& pathAndQuery) {
    return L"http://" + server.HostPort() + pathAndQuery;
}

class Netlark : public ServerAndLibraryTest {};

TEST_F(Netlark, GetReachesTheServerAndReportsRunningThenDoneOnItsOwnThread) {
    server.SetReply("/config/get", {200, "{\"errno\":0}"});
    auto task = NewTask();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->SetOption("ungzip", 0), 1);
    EXPECT_EQ(task->SetOption("gzip", 0), 1);
    RecordingCallback callback;
    task->SetCallback(&callback);
    ASSERT_NE(task->Start(kHttpMethodGet, Url(server, L"/config/get?a=1&b=two").c_str()), 0);
    ASSERT_TRUE(callback.WaitFinished(20000));

    EXPECT_EQ(callback.States(), (std::vector<int>{kHttpStateRunning, kHttpStateDone}));
    EXPECT_EQ(callback.Bodies(), (std::vector<std::string>{"{\"errno\":0}"}));
    // The callback must run on a thread other than the test's own.
    EXPECT_NE(callback.ThreadId(), ::GetCurrentThreadId());
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/config/get");
    EXPECT_EQ(requests[0].query, "a=1&b=two");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].Header("host"), base::WideToUtf8(server.HostPort()));
    // No compression either way.
    EXPECT_EQ(requests[0].Header("accept-encoding").find("gzip"), std::string::npos);
}

TEST_F(Netlark, PostSendsTheTaskFieldsAsAForm) {
    server.SetReply("/pc/form", {200, "ok"});
    auto task = NewTask();
    ASSERT_TRUE(task);
    RecordingCallback callback;
    task->SetCallback(&callback);
    EXPECT_EQ(task->AddFieldW(L"data", L"a+b/c=d 期"), 1);
    EXPECT_EQ(task->AddFieldW(L"second", L""), 1);
    ASSERT_NE(task->Start(kHttpMethodPost, Url(server, L"/pc/form").c_str()), 0);
    ASSERT_TRUE(callback.WaitFinished(20000));

    EXPECT_EQ(callback.Bodies(), (std::vector<std::string>{"ok"}));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/pc/form");
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "data=a%2Bb%2Fc%3Dd%20%E6%9C%9F&second=");
    // Decoding gives back the original UTF-8 bytes. The '+' survives because it was sent as %2B.
    EXPECT_EQ(FormField(requests[0].body, "data"), "a+b/c=d \xE6\x9C\x9F");
    EXPECT_EQ(requests[0].Header("content-length"), std::to_string(requests[0].body.size()));
}

TEST_F(Netlark, AnEmptyUrlEndsInStateThreeAndSendsNothing) {
    auto task = NewTask();
    ASSERT_TRUE(task);
    RecordingCallback callback;
    task->SetCallback(&callback);
    // Even an empty URL is accepted by Start; the failure arrives only through the callback, as
    // Running then Failed.
    ASSERT_NE(task->Start(kHttpMethodGet, L""), 0);
    ASSERT_TRUE(callback.WaitFinished(20000));
    EXPECT_EQ(callback.States(), (std::vector<int>{kHttpStateRunning, kHttpStateFailed}));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Netlark, ErrorStatusesAndRefusedConnectionsEndWithoutABody) {
    server.SetReply("/missing", {404, "not here"});
    struct Case {
        std::wstring url;
        size_t requests;
    };
    const Case cases[] = {
        {Url(server, L"/missing"), 1},
        {L"http://127.0.0.1:9/refused", 0},  // the discard port: nothing listens there
        {L"ftp://127.0.0.1/x", 0},
        {L"not a url", 0},
    };
    for (const auto& test : cases) {
        auto task = NewTask();
        ASSERT_TRUE(task);
        RecordingCallback callback;
        task->SetCallback(&callback);
        ASSERT_NE(task->Start(kHttpMethodGet, test.url.c_str()), 0);
        ASSERT_TRUE(callback.WaitFinished(20000)) << base::WideToUtf8(test.url);
        // Only the last state is checked, because these cases do not assert whether Running came
        // first.
        EXPECT_EQ(callback.States().back(), kHttpStateFailed) << base::WideToUtf8(test.url);
        EXPECT_TRUE(callback.Bodies().empty());
    }
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(Netlark, UnusedSlotsAnswerFailureAndBadArgumentsAreRefused) {
    auto task = NewTask();
    ASSERT_TRUE(task);
    // On a fresh task, each of these calls returns 0 and none of them starts a request.
    EXPECT_EQ(task->Cancel(), 0);
    EXPECT_EQ(task->SetHeaderW(L"a", L"b"), 0);
    EXPECT_EQ(task->SetBody("x", 1), 0);
    EXPECT_EQ(task->AddField("a", "b"), 0);
    EXPECT_EQ(task->AddFileW(L"a", L"b"), 0);
    EXPECT_EQ(task->SetSavePathW(L"a"), 0);
    EXPECT_EQ(task->SetTimeout(1), 0);
    EXPECT_EQ(task->SetOption("gzip", 1), 0);  // compression is not offered
    EXPECT_EQ(task->SetOption("other", 0), 0);
    EXPECT_EQ(task->AddFieldW(nullptr, L"b"), 0);
    // Method 1 is neither kHttpMethodGet nor kHttpMethodPost.
    EXPECT_EQ(task->Start(1, Url(server, L"/").c_str()), 0);  // neither GET nor POST
    ::Sleep(200);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Netlark, ATaskReleasedDuringItsRequestNeverCallsBack) {
    // The reply arrives after an 800 ms delay.
    server.SetReply("/slow", {200, "late", 800});
    RecordingCallback callback;
    {
        auto task = NewTask();
        ASSERT_TRUE(task);
        task->SetCallback(&callback);
        ASSERT_NE(task->Start(kHttpMethodGet, Url(server, L"/slow").c_str()), 0);
        // The task is released at the end of this block, while the server is still inside its
        // delay.
        ASSERT_TRUE(server.WaitForRequests(1, 20000));
    }
    ASSERT_TRUE(server.WaitForReplies(1, 20000));
    // After the reply is written, one more second passes with no report.
    EXPECT_FALSE(callback.WaitFinished(1000));
    EXPECT_TRUE(callback.Bodies().empty());
}

TEST_F(Netlark, ASupersededTasksLateReplyChangesNothing) {
    // Both replies are delayed, so the second StartTask replaces the first task while the first is
    // still pending.
    server.SetReply("/first", {200, "first", 1500});
    server.SetReply("/second", {200, "second", 1000});
    RecordingClient client;
    client.StartTask(kHttpMethodGet, Url(server, L"/first"));
    ASSERT_TRUE(server.WaitForRequests(1, 20000));
    client.StartTask(kHttpMethodGet, Url(server, L"/second"));
    ASSERT_TRUE(server.WaitForRequests(2, 20000));
    // This polls for up to 250 × 20 ms = 5 s until both tasks have sent their first report.
    for (int i = 0; i < 250 && client.Reporters().size() < 2; ++i) ::Sleep(20);
    auto reporters = client.Reporters();  // each task's state-1 report
    ASSERT_EQ(reporters.size(), 2u);
    // The library detaches a released task, so the older task's late end is delivered here by
    // hand, as a library that kept calling would; an unfinished state of the current task too.
    HttpTaskResult late = {sizeof late, kHttpStateDone, 200, 4, "late"};
    client.OnComplete(reporters[0], &late);
    HttpTaskResult early = {sizeof early, kHttpStateRunning, 0, 5, "early"};
    client.OnComplete(reporters[1], &early);
    // Neither call reaches OnReply: the replaced task's end is dropped, and a Running state is not
    // an end.
    EXPECT_TRUE(client.Parsed().empty());
    EXPECT_TRUE(client.HasTask());

    ASSERT_TRUE(server.WaitForReplies(2, 20000));
    // The loop waits up to 5 s for the client to drop its task, and the extra 300 ms lets any late
    // report land. Only "second" is parsed, and OnFinished runs once.
    for (int i = 0; i < 250 && client.HasTask(); ++i) ::Sleep(20);
    ::Sleep(300);
    EXPECT_EQ(client.Parsed(), (std::vector<std::string>{"second"}));
    EXPECT_EQ(client.Finished(), 1);
    EXPECT_FALSE(client.HasTask());
}

TEST_F(Netlark, AClientSeesItsReplyOnceAndDropsItsTask) {
    server.SetReply("/once", {200, "body"});
    RecordingClient client;
    client.StartTask(kHttpMethodGet, Url(server, L"/once"));
    ASSERT_TRUE(server.WaitForReplies(1, 20000));
    // The loop waits up to 200 × 20 ms = 4 s for the task to be dropped.
    for (int i = 0; i < 200 && client.HasTask(); ++i) ::Sleep(20);
    EXPECT_FALSE(client.HasTask());
    EXPECT_EQ(client.Parsed(), (std::vector<std::string>{"body"}));
    EXPECT_EQ(client.Finished(), 1);
}

TEST_F(Netlark, PostSyncAnswersTheReplyBody) {
    server.SetReply("/sync", {200, "reply text"});
    std::string reply;
    EXPECT_TRUE(HttpPostSync(Url(server, L"/sync"), L"data", L"v=1", reply, 20000));
    EXPECT_EQ(reply, "reply text");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // "v=1" comes back whole from the field "data", so its '=' did not split the form.
    EXPECT_EQ(FormField(requests[0].body, "data"), "v=1");
}

TEST_F(Netlark, PostSyncFailsOnAnErrorStatusALateReplyACancelAndAZeroTimeOut) {
    server.SetReply("/error", {500, "broken"});
    server.SetReply("/late", {200, "late", 2000});
    std::string reply = "unchanged";
    EXPECT_FALSE(HttpPostSync(Url(server, L"/error"), L"data", L"x", reply, 20000));
    // A failed call leaves the caller's reply string untouched.
    EXPECT_EQ(reply, "unchanged");

    DWORD start = ::GetTickCount();
    EXPECT_FALSE(HttpPostSync(Url(server, L"/late"), L"data", L"x", reply, 500));
    // The 500 ms time-out returns well before the 2000 ms server delay; the 1900 ms bound leaves
    // slack.
    EXPECT_LT(::GetTickCount() - start, 1900u);
    EXPECT_EQ(reply, "unchanged");

    // The event is manual-reset and created already signalled, so the call sees the cancel
    // immediately.
    base::UniqueHandle cancel(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_FALSE(HttpPostSync(Url(server, L"/late"), L"data", L"x", reply, 20000, cancel.Get()));
    EXPECT_EQ(reply, "unchanged");

    EXPECT_FALSE(HttpPostSync(Url(server, L"/sync"), L"data", L"x", reply, 0));
    EXPECT_FALSE(HttpPostSync(L"", L"data", L"x", reply, 5000));
    // The late replies arrive after their callers have gone; nothing else reaches the server.
    ASSERT_TRUE(server.WaitForReplies(3, 20000));
    ::Sleep(300);
    auto requests = server.Requests();
    EXPECT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_NE(request.path, "/sync");
}

// A library may end a task more than once (the contract does not forbid it): the first end is the
// answer, and a later one cannot change what the waiting caller reads.
TEST_F(Netlark, PostSyncKeepsTheFirstEndOfItsTask) {
    IHttpTaskFactory* factory = CNetLibrary::Instance()->Factory();
    ASSERT_NE(factory, nullptr);
    IHttpTask* task = factory->CreateTask();
    ASSERT_NE(task, nullptr);
    CHttpTaskAdapterPost adapter;
    // No request is started here. The test drives OnComplete by hand, so it alone decides which
    // ends the adapter sees.
    adapter.Attach(task);
    auto end = [&](int32_t state, const char* body) {
        HttpTaskResult result = {};
        result.size = sizeof result;
        result.state = state;
        result.httpStatus = state == kHttpStateDone ? 200 : 500;
        result.body = body;
        result.bodyLength = body ? static_cast<uint32_t>(strlen(body)) : 0;
        adapter.OnComplete(task, &result);
    };
    end(kHttpStateRunning, nullptr);
    // A Running report does not signal the adapter's event.
    EXPECT_EQ(::WaitForSingleObject(adapter.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    end(kHttpStateDone, "first");
    // After "first", a Failed end and a second Done follow; neither may replace the first result.
    end(kHttpStateFailed, nullptr);
    end(kHttpStateDone, "second");
    EXPECT_EQ(::WaitForSingleObject(adapter.Event(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(adapter.Succeeded());
    EXPECT_EQ(adapter.Body(), "first");
}

TEST(NetlarkLoading, UnsignedOrMissingLibraryIsNotLoadedAndNothingIsSent) {
    LoopbackServer server;
    ASSERT_TRUE(server.IsListening());
    CNetLibrary missing;
    // A path that does not exist fails to load and leaves no factory.
    EXPECT_FALSE(missing.Load(L"C:\\no such folder\\Netlark.dll"));
    EXPECT_EQ(missing.Factory(), nullptr);

    // The process's holder with the unsigned copy: every request stays unsent.
    EXPECT_FALSE(CNetLibrary::Instance()->Load(NETLARK_UNSIGNED_PATH));
    EXPECT_EQ(CNetLibrary::Instance()->Factory(), nullptr);
    // The rejected copy must not be left loaded in the process.
    EXPECT_EQ(::GetModuleHandleW(L"Netlark.dll"), nullptr);
    RecordingClient client;
    client.StartTask(kHttpMethodGet, L"http://" + server.HostPort() + L"/way1");
    // With no factory, StartTask leaves the client without a task.
    EXPECT_FALSE(client.HasTask());
    std::string reply;
    EXPECT_FALSE(HttpPostSync(L"http://" + server.HostPort() + L"/way2", L"data", L"x", reply, 2000));
    ::Sleep(500);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(NetlarkLoading, TheUploadManagerWithoutItsLibraryStaysUninitialised) {
    EXPECT_EQ(CUpLoadMgr::Get().Init(L".\\Utils\\Netlark.dll"), 0);  // the test folder has no Utils
}

TEST(NetlarkLoading, TheUploadManagerLoadsASignedLibraryOnce) {
    EXPECT_EQ(CUpLoadMgr::Get().Init(NETLARK_PATH), 1);
    // After the first success, Init returns 1 again even when given some other path.
    EXPECT_EQ(CUpLoadMgr::Get().Init(L"C:\\elsewhere\\Netlark.dll"), 1);
}

}  // namespace
