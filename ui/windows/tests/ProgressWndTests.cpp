// The progress controller at its end: the uninstall date it records, the "uninstall_2" and
// "question_show" events as they arrive at a loopback statistics server, and the install date's
// age in days against a fixed clock.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/Text.h"
#include "base/testsupport/TestSupport.h"
#include "engine/Registration.h"
#include "report/net/FeedbackConfig.h"
#include "report/net/Statistic.h"
#include "report/net/tests/LoopbackServer.h"
#include "report/net/tests/NetTestSupport.h"
#include "ui/windows/ProgressWnd.h"
#include "ui/windows/tests/WindowTestSupport.h"

using namespace testing_support;
using windows_test::FakeTask;

namespace {

// 2024-03-11 09:00:00, the day of the uninstall in these tests.
void WINAPI FixedLocalTime(LPSYSTEMTIME out) {
    *out = SYSTEMTIME{};
    out->wYear = 2024;
    out->wMonth = 3;
    out->wDay = 11;
    out->wDayOfWeek = 1;
    out->wHour = 9;
}

// "InstallDate" of the product's App Paths key (32-bit view) for the scope of the owner; null
// removes it. The key is the test prefix's own.
class ScopedInstallDate {
public:
    explicit ScopedInstallDate(const wchar_t* date) {
        key_.Create(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
        if (date)
            key_.SetValue(L"InstallDate", REG_SZ, date, static_cast<DWORD>((wcslen(date) + 1) * sizeof(wchar_t)));
        else
            key_.DeleteValue(L"InstallDate");
    }
    ~ScopedInstallDate() { key_.DeleteValue(L"InstallDate"); }
    ScopedInstallDate(const ScopedInstallDate&) = delete;
    ScopedInstallDate& operator=(const ScopedInstallDate&) = delete;

private:
    base::CRegistryKey key_;
};

// "unistdate" with its type and byte count; empty when absent.
struct StoredValue {
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring text;
};
StoredValue ReadUninstallDate() {
    StoredValue value;
    base::CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, L"Software\\VorlixWallPaperEver", KEY_READ) != ERROR_SUCCESS) return value;
    wchar_t data[64] = {};
    value.bytes = sizeof data - sizeof(wchar_t);
    if (::RegQueryValueExW(key.Get(), L"unistdate", nullptr, &value.type, reinterpret_cast<BYTE*>(data),
                           &value.bytes) == ERROR_SUCCESS)
        value.text = data;
    return value;
}

// The value of name in a query string; empty when absent.
std::string QueryField(const std::string& query, const std::string& name) {
    const std::string key = "&" + name + "=";
    const std::string text = "&" + query;
    size_t at = text.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    return text.substr(at, text.find('&', at) - at);
}

class ProgressController : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.IsListening());
        CStatistic::Instance()->SetType(L"ziver");
        progress.SetLocalTimeSource(&FixedLocalTime);
    }
    void TearDown() override { ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VorlixWallPaperEver"); }

    // The statistics requests whose action is action.
    std::vector<RecordedRequest> Events(const std::string& action) {
        std::vector<RecordedRequest> found;
        for (const auto& request : server.Requests())
            if (QueryField(request.query, "action") == action) found.push_back(request);
        return found;
    }
    // Start, end, and the statistics events the end sends.
    void RunToTheEnd() {
        progress.ShowWnd();
        ASSERT_EQ(task.Callback(), &progress);
        progress.OnUninstallStart();
        progress.OnUninstallEnd();
    }

    LoopbackServer server;
    ScopedTestServerVariable variable{server.HostPort()};
    FakeTask task;
    CProgressWnd progress{&task};
};

TEST_F(ProgressController, TheEndRecordsTheUninstallDateFromTheClock) {
    RunToTheEnd();
    StoredValue stored = ReadUninstallDate();
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.text, L"2024-03-11 09:00:00");
    // Stored without a terminating NUL; Wine adds one (docs/wine-notes.md).
    EXPECT_EQ(stored.bytes, (19u + (RunningUnderWine() ? 1u : 0u)) * sizeof(wchar_t));
    EXPECT_EQ(progress.IsFinished(), 1);
}

// The per-user key made a registry link to a machine key (as its user can make it): the elevated
// program's date goes nowhere, and the log says why.
TEST_F(ProgressController, TheUninstallDateIsNotWrittenThroughARegistryLink) {
    const wchar_t* kTarget = L"SOFTWARE\\VorlixUninstTests\\DateLinkTarget";
    const wchar_t* kUserKey = L"Software\\VorlixWallPaperEver";
    TempFolder folder(L"progress-log");
    struct Scoped {  // the log, the target and the link, each as itself, whatever the test reaches
        std::wstring log;
        const wchar_t* target;
        const wchar_t* link;
        Scoped(const std::wstring& logPath, const wchar_t* targetKey, const wchar_t* linkKey)
            : log(logPath), target(targetKey), link(linkKey) {
            Logger().SetLogFile(log.c_str());
        }
        ~Scoped() {
            Logger().SetLogFile(nullptr);
            DeleteRegistryKeyItself(HKEY_CURRENT_USER, 0, link);
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, target);
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VorlixUninstTests");
        }
    } scoped(folder.Path() + L"ziver_uninst.log", kTarget, kUserKey);
    DeleteRegistryKeyItself(HKEY_CURRENT_USER, 0, kUserKey);  // a date of an earlier test, or a link left over
    base::CRegistryKey target;
    ASSERT_EQ(target.Create(HKEY_LOCAL_MACHINE, kTarget, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_TRUE(MakeRegistryLink(HKEY_CURRENT_USER, 0, kUserKey, RegistryKernelName(target.Get())));
    {
        base::CRegistryKey through;  // the link leads there
        ASSERT_EQ(through.Open(HKEY_CURRENT_USER, kUserKey, KEY_READ), ERROR_SUCCESS);
        ASSERT_EQ(RegistryKernelName(through.Get()), RegistryKernelName(target.Get()));
    }

    RunToTheEnd();

    DWORD values = 1;
    ASSERT_EQ(::RegQueryInfoKeyW(target.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    std::string log = ReadFileBytes(scoped.log);
    EXPECT_NE(log.find("registry key Software\\VorlixWallPaperEver is a link: not written"), std::string::npos) << log;
}

TEST_F(ProgressController, Uninstall2CarriesTheAgeInDaysAndTheEscapedInstallDate) {
    const struct {
        const wchar_t* installDate;  // null: no value
        const char* ex1;
        const char* ex2;
    } cases[] = {
        {L"2024-03-01 10:15:00", "10", "2024-03-01%2010:15:00"},
        {L"2024/03/01 10:15:00", "0", "2024/03/01%2010:15:00"},
        {L"2024-03-11 23:59:59", "0", "2024-03-11%2023:59:59"},    // the same day, later in it
        {L"2023-03-11 00:00:00", "366", "2023-03-11%2000:00:00"},  // across 29 February
        {nullptr, "0", ""},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        const std::string label = c.installDate ? base::WideToUtf8(c.installDate) : "none";
        ScopedInstallDate date(c.installDate);
        FakeTask caseTask;
        CProgressWnd caseProgress(&caseTask);
        caseProgress.SetLocalTimeSource(&FixedLocalTime);
        caseProgress.ShowWnd();
        caseProgress.OnUninstallStart();
        EXPECT_EQ(caseProgress.InstallDate(), c.installDate ? c.installDate : L"") << label;
        caseProgress.OnUninstallEnd();
        ASSERT_TRUE(server.WaitForRequests(++sent, 20000)) << label;
        RecordedRequest request = server.Requests().back();
        EXPECT_EQ(QueryField(request.query, "action"), "uninstall_2") << label;
        EXPECT_EQ(QueryField(request.query, "ex1"), c.ex1) << label;
        EXPECT_EQ(QueryField(request.query, "ex2"), c.ex2) << label;
    }
}

TEST_F(ProgressController, QuestionShowIsSentOnlyWithAQuestionnaireAddress) {
    ScopedInstallDate date(L"2024-03-01 10:15:00");
    // No address yet: "uninstall_2" alone.
    RunToTheEnd();
    ASSERT_TRUE(server.WaitForRequests(1, 20000));
    EXPECT_FALSE(server.WaitForRequests(2, 1500));
    EXPECT_EQ(Events("uninstall_2").size(), 1u);
    EXPECT_TRUE(Events("question_show").empty());

    // The server gives an address: the next end reports it too.
    ASSERT_TRUE(LoadBuiltNetLibrary());
    server.SetReply("/q",
                    {200, R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"https://s/q"}}})"});
    CUninstallConfig* config = CUninstallConfig::Instance();
    config->SetRequestFormat(L"http://cfg.example/q");
    config->RequestQuestionnaire();
    for (int i = 0; i < 1000 && config->GetQuestionnaireUrl().empty(); ++i) ::Sleep(20);
    ASSERT_EQ(config->GetQuestionnaireUrl(), L"https://s/q");
    const size_t before = server.Requests().size();
    FakeTask secondTask;
    CProgressWnd second(&secondTask);
    second.ShowWnd();
    second.OnUninstallStart();
    second.OnUninstallEnd();
    ASSERT_TRUE(server.WaitForRequests(before + 2, 20000));
    EXPECT_EQ(Events("uninstall_2").size(), 2u);
    EXPECT_EQ(Events("question_show").size(), 1u);
}

TEST_F(ProgressController, InteractiveRunsGetAHiddenWindowAtTheMainWindowsCorner) {
    base::UniqueWindow reference(
        ::CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 37, 53, 100, 100, nullptr, nullptr, nullptr, nullptr));
    progress.SetRefWnd(reference.Get());
    progress.ShowWnd();
    ASSERT_NE(progress.GetHWND(), nullptr);
    EXPECT_FALSE(::IsWindowVisible(progress.GetHWND()));
    RECT rect;
    ::GetWindowRect(progress.GetHWND(), &rect);
    EXPECT_EQ(rect.left, 37);
    EXPECT_EQ(rect.top, 53);
    EXPECT_EQ(rect.right - rect.left, 542);
    EXPECT_EQ(rect.bottom - rect.top, 302);
    EXPECT_EQ(task.Calls(), std::vector<std::string>{"start"});
}

// The wait of the main window's close: nothing to wait for before a start; after it, until the
// engine's last callback, which comes on the engine's worker thread.
TEST_F(ProgressController, TheWaitForTheEngineEndsWithItsLastCallback) {
    DWORD start = ::GetTickCount();
    progress.WaitForEngine(5000);
    EXPECT_LT(::GetTickCount() - start, 1000u) << "never started: no wait";

    progress.ShowWnd();
    start = ::GetTickCount();
    progress.WaitForEngine(300);
    EXPECT_GE(::GetTickCount() - start, 250u) << "started: waits";

    windows_test::UiCaller ui;
    std::thread worker([&] {
        ::Sleep(200);
        ui.Call([&] { progress.OnUninstallEnd(); });  // sent to this thread while it waits
        progress.OnRealInstallEnd();
    });
    start = ::GetTickCount();
    progress.WaitForEngine(20000);
    const DWORD waited = ::GetTickCount() - start;
    worker.join();
    EXPECT_GE(waited, 150u);
    EXPECT_LT(waited, 10000u);
    EXPECT_EQ(progress.IsFinished(), 1);
}

}  // namespace
