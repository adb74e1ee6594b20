// The reason list and the questionnaire address: the reply parsers on tables of replies, and both
// requests end to end against a loopback server.
#include <gtest/gtest.h>

#include "report/net/FeedbackConfig.h"
#include "report/net/JsonAccess.h"
#include "report/net/tests/LoopbackServer.h"
#include "report/net/tests/NetTestSupport.h"

using namespace testing_support;

namespace {

// One row holds a reply text, the list expected after parsing it, and the expected fromServer
// flag.
struct FeedbackCase {
    const char* reply;
    std::vector<int> reasons;
    int fromServer;
};

// A list replaces the defaults only when errno is numeric and truncates to 0, and data is a
// non-empty string. Member names match without regard to case. Each comma-separated item is read
// as a leading integer, so " 7" gives 7, "+5" gives 5, "12abc" gives 12, and "x9" or an empty item
// after a trailing comma gives 0.
TEST(ParseFeedback, RepliesAndTheirLists) {
    const std::vector<int> defaults = {1, 2, 3, 4};
    const FeedbackCase cases[] = {
        {R"({"errno":0,"data":"1,4"})", {1, 4}, 1},
        {R"({"errno":0,"data":"2,"})", {2, 0}, 1},
        {R"({"errno":0,"data":"3"})", {3}, 1},
        {R"({"ERRNO":0,"Data":" 7,-2,+5,x9,12abc"})", {7, -2, 5, 0, 12}, 1},
        {R"({"errno":0.7,"data":"5"})", {5}, 1},  // a fraction is truncated
        {R"({"errno":1,"data":"1,4"})", defaults, 0},
        {R"({"errno":"0","data":"1,4"})", defaults, 0},  // not a number: counts as 1
        {R"({"data":"1,4"})", defaults, 0},
        {R"({"errno":0})", defaults, 0},
        {R"({"errno":0,"data":""})", defaults, 0},
        {R"({"errno":0,"data":14})", defaults, 0},
        {R"({"errno":0,"data":"1,4")", defaults, 0},  // does not parse
        {"", defaults, 0},
        {"[0]", defaults, 0},
    };
    for (const auto& test : cases) {
        // Every case starts from the defaults, so a rejected reply is seen to leave them untouched
        // with fromServer still 0.
        std::vector<int> reasons = defaults;
        int fromServer = 0;
        ParseFeedback(test.reply, reasons, fromServer);
        EXPECT_EQ(reasons, test.reasons) << test.reply;
        EXPECT_EQ(fromServer, test.fromServer) << test.reply;
    }
}

// The questionnaire address is taken only when status is the string "1" or "2". A missing url then
// gives an empty address. A status of "0", a numeric status, no status, a wrong shape, a nonzero
// or missing errno, or unparseable text all keep the old value.
TEST(ParseQuestionnaire, RepliesAndTheirAddress) {
    const struct {
        const char* reply;
        const wchar_t* url;
    } cases[] = {
        {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"https://q.example/a?b=1"}}})",
         L"https://q.example/a?b=1"},
        {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1"}}})", L""},
        {R"({"errno":0,"data":{"Uninstall_Questionnaire":{"STATUS":"2","URL":"x\u671f"}}})", L"x\u671f"},
        {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"0","url":"u"}}})", L"old"},
        {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":1,"url":"u"}}})", L"old"},  // not a string
        {R"({"errno":0,"data":{"uninstall_questionnaire":{"url":"u"}}})", L"old"},
        {R"({"errno":0,"data":{"uninstall_questionnaire":"status"}})", L"old"},
        {R"({"errno":0,"data":{}})", L"old"},
        {R"({"errno":0,"data":"x"})", L"old"},
        {R"({"errno":2,"data":{"uninstall_questionnaire":{"status":"1","url":"u"}}})", L"old"},
        {R"({"data":{"uninstall_questionnaire":{"status":"1","url":"u"}}})", L"old"},
        {"{", L"old"},
    };
    // Starting from "old" makes it visible when a reply leaves the address unchanged, as opposed
    // to setting it to empty.
    for (const auto& test : cases) {
        std::wstring url = L"old";
        ParseQuestionnaire(test.reply, url);
        EXPECT_EQ(url, test.url) << test.reply;
    }
}

// GetJsonInt truncates toward zero (-3.9 gives -3), clamps 1e12 to INT_MAX, and gives the default
// for strings, null and missing members. GetJsonString returns UTF-8 and GetJsonStringW returns
// wide text. Both give the default for non-strings. A null root or null name also gives the
// default.
TEST(JsonAccess, DefaultsForMissingMembersAndOtherTypes) {
    JsonPtr root = ParseJson(R"({"Int":7,"neg":-3.9,"big":1e12,"text":"v\u00e9","num":"12","nul":null,"arr":[1]})");
    ASSERT_TRUE(root);
    EXPECT_EQ(GetJsonInt(root.get(), "int", -1), 7);
    EXPECT_EQ(GetJsonInt(root.get(), "NEG", -1), -3);
    EXPECT_EQ(GetJsonInt(root.get(), "big", -1), INT_MAX);
    EXPECT_EQ(GetJsonInt(root.get(), "num", -1), -1);
    EXPECT_EQ(GetJsonInt(root.get(), "nul", -1), -1);
    EXPECT_EQ(GetJsonInt(root.get(), "missing", 5), 5);
    EXPECT_EQ(GetJsonString(root.get(), "TEXT", "d"), "v\xC3\xA9");
    EXPECT_EQ(GetJsonStringW(root.get(), "text", L"d"), L"v\u00e9");
    EXPECT_EQ(GetJsonString(root.get(), "int", "d"), "d");
    EXPECT_EQ(GetJsonString(root.get(), "arr", "d"), "d");
    EXPECT_EQ(GetJsonStringW(root.get(), "missing", L"d"), L"d");
    EXPECT_EQ(GetJsonInt(nullptr, "int", 9), 9);
    EXPECT_EQ(GetJsonString(root.get(), nullptr, "d"), "d");
    // Malformed JSON yields an empty pointer, not a partial tree.
    EXPECT_FALSE(ParseJson("{\"a\":}"));
}

// With no library loaded, Init must not block. The defaults {1, 2, 3, 4} come back with 0 in under
// 500 ms.
TEST(UninstallFeedbackConfig, WithoutALibraryTheDefaultsComeAtOnce) {
    UninstallFeedbackConfig feedback;
    // The three %s are filled in the order appver, modver, pid, as the query checks below confirm.
    feedback.SetRequestFormat(L"http://cfg.example/f?appver=%s&modver=%s&pid=%s");
    DWORD start = ::GetTickCount();
    feedback.Init();
    std::vector<int> reasons;
    EXPECT_EQ(feedback.GetFeedback(reasons), 0);
    EXPECT_LT(::GetTickCount() - start, 500u);
    EXPECT_EQ(reasons, (std::vector<int>{1, 2, 3, 4}));
    feedback.Close();
}

class FeedbackWithServer : public ServerAndLibraryTest {};

TEST_F(FeedbackWithServer, AReplyReplacesTheList) {
    server.SetReply("/uninstall/feedback", {200, R"({"errno":0,"data":"1,4"})"});
    UninstallFeedbackConfig feedback;
    feedback.SetRequestFormat(L"http://cfg.example/uninstall/feedback?appver=%s&modver=%s&pid=%s");
    feedback.Init();
    std::vector<int> reasons;
    EXPECT_EQ(feedback.GetFeedback(reasons), 1);
    EXPECT_EQ(reasons, (std::vector<int>{1, 4}));
    feedback.Close();
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query.rfind("appver=", 0), 0u) << requests[0].query;
    EXPECT_NE(requests[0].query.find("&modver=3.4.5.6&pid="), std::string::npos) << requests[0].query;
}

// With no SetRequestFormat the format stays empty, and ConfigRequestUrl turns that into an empty
// address. So no request reaches the server.
TEST_F(FeedbackWithServer, TheShippedEmptyAddressEndsTheWaitWithTheDefaults) {
    UninstallFeedbackConfig feedback;
    DWORD start = ::GetTickCount();
    feedback.Init();
    std::vector<int> reasons;
    EXPECT_EQ(feedback.GetFeedback(reasons), 0);
    EXPECT_LT(::GetTickCount() - start, 1900u);  // state 3 arrived before the 2000 ms wait ran out
    EXPECT_EQ(reasons, (std::vector<int>{1, 2, 3, 4}));
    feedback.Close();
    EXPECT_TRUE(server.Requests().empty());
}

// One reply is refused because errno is 3, and the other answers late. In both cases GetFeedback
// returns the defaults within 2900 ms, before the slow reply could have been used.
TEST_F(FeedbackWithServer, ABadOrSlowReplyLeavesTheDefaults) {
    server.SetReply("/bad", {200, R"({"errno":3,"data":"9"})"});
    server.SetReply("/slow", {200, R"({"errno":0,"data":"9"})", 3000});
    for (const wchar_t* path : {L"http://cfg.example/bad", L"http://cfg.example/slow"}) {
        UninstallFeedbackConfig feedback;
        feedback.SetRequestFormat(path);
        DWORD start = ::GetTickCount();
        feedback.Init();
        std::vector<int> reasons;
        EXPECT_EQ(feedback.GetFeedback(reasons), 0);
        EXPECT_LT(::GetTickCount() - start, 2900u);
        EXPECT_EQ(reasons, (std::vector<int>{1, 2, 3, 4}));
        feedback.Close();
    }
}

// RequestQuestionnaire returns before the reply arrives. The test waits for the server's reply,
// then polls up to 200 × 20 ms = 4 s for the address to appear.
TEST_F(FeedbackWithServer, TheQuestionnaireAddressComesFromTheReply) {
    server.SetReply(
        "/q", {200, R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"https://s.example/q"}}})"});
    CUninstallConfig config;
    config.SetRequestFormat(L"http://cfg.example/q?v=%s");
    config.RequestQuestionnaire();
    ASSERT_TRUE(server.WaitForReplies(1, 20000));
    for (int i = 0; i < 200 && config.GetQuestionnaireUrl().empty(); ++i) ::Sleep(20);
    EXPECT_EQ(config.GetQuestionnaireUrl(), L"https://s.example/q");
}

TEST_F(FeedbackWithServer, ACancelledQuestionnaireRequestIgnoresItsLateReply) {
    server.SetReply("/q", {200, R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"u"}}})", 800});
    CUninstallConfig config;
    config.SetRequestFormat(L"http://cfg.example/q");
    config.RequestQuestionnaire();
    ASSERT_TRUE(server.WaitForRequests(1, 20000));
    // Cancelled after the request reached the server but before its 800 ms reply. The reply is
    // still sent, and after 500 ms more the address is still empty, so the late reply is
    // discarded.
    config.CancelRequest();
    ASSERT_TRUE(server.WaitForReplies(1, 20000));
    ::Sleep(500);
    EXPECT_EQ(config.GetQuestionnaireUrl(), L"");
}

TEST(ConfigRequestUrl, EmptyFormatGivesAnEmptyAddress) {
    EXPECT_EQ(ConfigRequestUrl(L""), L"");
    ScopedTestServerVariable variable(L"127.0.0.1:1234");
    EXPECT_EQ(ConfigRequestUrl(L"http://cfg.example:81/a/b?x=1"), L"http://127.0.0.1:1234/a/b?x=1");
}

}  // namespace
