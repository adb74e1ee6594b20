// The statistics events as real GETs to a loopback server: the URL byte for byte, the OEM host
// redirection, a reporter without connectivity, and the install date of "uninstall_2".
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "base/Text.h"
#include "base/Module.h"
#include "base/RegistryKey.h"
#include "base/testsupport/TestSupport.h"
#include "report/net/Statistic.h"
#include "report/net/WinHttpClient.h"
#include "report/identity/TextCipher.h"
#include "report/net/tests/LoopbackServer.h"
#include "report/net/tests/NetTestSupport.h"

using namespace testing_support;

namespace {

constexpr wchar_t kOemKey[] = L"2B6E9D41-0FA8-4C57-8E32-A96D15C0B7E3";
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe";

// A string value set for the scope of the owner (in the registry view given); the earlier value (or
// its absence) comes back.
class ScopedRegValue {
public:
    ScopedRegValue(HKEY root, const wchar_t* path, const std::wstring& name, const std::wstring& value, REGSAM view = 0)
        : root_(root), path_(path), name_(name) {
        EXPECT_EQ(key_.Create(root, path, KEY_ALL_ACCESS | view), ERROR_SUCCESS) << base::WideToUtf8(path);
        wchar_t old[1024];
        DWORD size = sizeof old - sizeof(wchar_t), type = 0;
        if (::RegQueryValueExW(key_.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            hadOld_ = true;
            old[size / sizeof(wchar_t)] = L'\0';
            old_ = old;
        }
        key_.SetValue(name.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    ~ScopedRegValue() {
        if (hadOld_)
            key_.SetValue(name_.c_str(), REG_SZ, old_.c_str(), static_cast<DWORD>((old_.size() + 1) * sizeof(wchar_t)));
        else
            key_.DeleteValue(name_.c_str());
    }
    ScopedRegValue(const ScopedRegValue&) = delete;
    ScopedRegValue& operator=(const ScopedRegValue&) = delete;

private:
    HKEY root_;
    std::wstring path_, name_, old_;
    bool hadOld_ = false;
    base::CRegistryKey key_;
};

class StatisticEvents : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.IsListening()); }

    // Sends one event and answers the request the server recorded.
    RecordedRequest SendAndReceive(CStatistic& statistic, const wchar_t* action, const wchar_t* extra) {
        std::atomic<int> outcome{-1};
        EXPECT_TRUE(statistic.SendEvent(action, extra, FALSE, [&outcome](bool ok) { outcome = ok ? 1 : 0; }));
        size_t before = server.Requests().size();
        EXPECT_TRUE(server.WaitForRequests(before + 1, 20000));
        for (int i = 0; i < 500 && outcome < 0; ++i) ::Sleep(20);
        EXPECT_EQ(outcome, 1);
        auto requests = server.Requests();
        return requests.empty() ? RecordedRequest() : requests.back();
    }

    LoopbackServer server;
    ScopedTestServerVariable variable{server.HostPort()};
};

TEST_F(StatisticEvents, EachEventIsOneGetOfTheTemplateWithItsExtra) {
    ScopedRegValue pid(HKEY_CURRENT_USER, L"Software\\VorlixWallPaper", L"pid", L"duzazov_7");
    CStatistic statistic(HKEY_CURRENT_USER);
    statistic.SetType(L"ziver");
    statistic.SetVersionFromFile(base::ModulePath().c_str());
    const std::string identity = "pid=duzazov_7&type=ziver&action=";
    const std::string tail = "&appver=3.4.5.6&mid=" + MidText() + "&mid2=" + base::WideToUtf8(Mid2Text());
    const struct {
        const wchar_t* action;
        const wchar_t* extra;
        std::string query;
    } events[] = {
        {L"uninstall_from", L"&ex1=explorer&ex2=10.0", "uninstall_from" + tail + "&ex1=explorer&ex2=10.0"},
        {L"uninstall_1", nullptr, "uninstall_1" + tail},
        {L"unist_init_fail", L"&{720260B5-154E-483f-A485-0B46C3D6C50D}=PreInitCheck:2",
         "unist_init_fail" + tail + "&{720260B5-154E-483f-A485-0B46C3D6C50D}=PreInitCheck:2"},
        {L"unist_init_fail", L"&{720260B5-154E-483f-A485-0B46C3D6C50D}=InitConfigFaile",
         "unist_init_fail" + tail + "&{720260B5-154E-483f-A485-0B46C3D6C50D}=InitConfigFaile"},
        {L"uninstall_2", L"&ex1=3&ex2=2019-03-05%2014:07:09",
         "uninstall_2" + tail + "&ex1=3&ex2=2019-03-05%2014:07:09"},
        {L"question_show", nullptr, "question_show" + tail},
    };
    for (const auto& event : events) {
        const std::string query = "ptype=vorlixwp&" + identity + event.query;
        EXPECT_EQ(base::WideToUtf8(statistic.EventUrl(event.action, event.extra)),
                  "http://" + base::WideToUtf8(server.HostPort()) + "/dot?" + query);
        RecordedRequest request = SendAndReceive(statistic, event.action, event.extra);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/dot");
        // On the wire WinHTTP writes the characters a URL may not carry, here the braces, as %XX
        // (Windows does the same); everything else goes out as built.
        std::string wire = query;
        for (size_t at; (at = wire.find_first_of("{}")) != std::string::npos;)
            wire.replace(at, 1, wire[at] == '{' ? "%7B" : "%7D");
        EXPECT_EQ(request.query, wire);
        EXPECT_EQ(request.Header("host"), base::WideToUtf8(server.HostPort()));
        EXPECT_EQ(request.body, "");
    }
    EXPECT_EQ(MidText().size(), 32u);
}

TEST_F(StatisticEvents, IdentityFieldsThatCannotBeReadAreSentEmpty) {
    ScopedRegValue pid(HKEY_CURRENT_USER, L"Software\\VorlixWallPaper", L"pid", L"");
    CStatistic statistic(HKEY_CURRENT_USER);
    statistic.SetType(L"ziver");
    statistic.SetVersionFromFile(L"C:\\no such folder\\vuzezira.exe");
    RecordedRequest request = SendAndReceive(statistic, L"uninstall_1", nullptr);
    EXPECT_EQ(request.query, "ptype=vorlixwp&pid=&type=ziver&action=uninstall_1&appver=&mid=" + MidText() +
                                 "&mid2=" + base::WideToUtf8(Mid2Text()));
}

TEST_F(StatisticEvents, NothingIsSentBeforeTheTypeOrWithoutAnAction) {
    CStatistic statistic(HKEY_CURRENT_USER);
    EXPECT_FALSE(statistic.SendEvent(L"uninstall_1", nullptr, FALSE, nullptr));
    EXPECT_FALSE(statistic.SendEvent(L"uninstall_1", nullptr, TRUE, nullptr));
    statistic.SetType(L"ziver");
    EXPECT_FALSE(statistic.SendEvent(L"", nullptr, FALSE, nullptr));
    EXPECT_FALSE(statistic.SendEvent(nullptr, nullptr, FALSE, nullptr));
    ::Sleep(500);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(statistic.SendEvent(L"uninstall_1", nullptr, TRUE, nullptr));  // synchronous: sent already
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A server that answers with a redirect to another host (here another port): neither an event nor
// a form post is sent on there; the redirect is the reply.
TEST_F(StatisticEvents, RedirectsAreNotFollowed) {
    LoopbackServer elsewhere;
    ASSERT_TRUE(elsewhere.IsListening());
    ServerReply redirect;
    redirect.status = 302;
    redirect.headers = "Location: http://" + base::WideToUtf8(elsewhere.HostPort()) + "/dot?forwarded=1\r\n";
    server.SetDefaultReply(redirect);

    CStatistic statistic(HKEY_CURRENT_USER);
    statistic.SetType(L"ziver");
    // Synchronous: done on return, and not delivered (the reply is the redirect).
    EXPECT_FALSE(statistic.SendEvent(L"uninstall_1", nullptr, TRUE, nullptr));
    HttpReply reply;
    std::string form = "a=1";
    EXPECT_TRUE(WinHttpExchange(L"http://" + server.HostPort() + L"/report", &form, reply));
    EXPECT_EQ(reply.status, 302u);

    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_FALSE(elsewhere.WaitForRequests(1, 1000));
    EXPECT_TRUE(elsewhere.Requests().empty());
}

class OfflineStatistic : public CStatistic {
public:
    OfflineStatistic() : CStatistic(HKEY_CURRENT_USER) {}
    BOOL IsNetworkAvailable() override {
        ++asked;
        return FALSE;
    }
    std::atomic<int> asked{0};
};

TEST_F(StatisticEvents, WithoutConnectivityTheEventIsDroppedAndItsCallbackNeverCalled) {
    OfflineStatistic statistic;
    statistic.SetType(L"ziver");
    std::atomic<int> called{0};
    EXPECT_TRUE(statistic.SendEvent(L"uninstall_1", nullptr, FALSE, [&called](bool) { ++called; }));
    for (int i = 0; i < 250 && statistic.asked == 0; ++i) ::Sleep(20);
    EXPECT_EQ(statistic.asked, 1);
    ::Sleep(700);
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(server.Requests().empty());
}

// The tear-down's wait: it ends when the last event thread has sent and called back, and it
// gives up after its limit while the server is still slow.
TEST_F(StatisticEvents, WaitingForPendingSendsEndsWhenTheLastEventIsSentOrAtTheLimit) {
    ServerReply slow;
    slow.delayMs = 2000;
    server.SetDefaultReply(slow);
    CStatistic statistic(HKEY_CURRENT_USER);
    statistic.SetType(L"ziver");
    EXPECT_TRUE(statistic.WaitForPendingSends(0));  // nothing sent yet
    std::atomic<int> calledBack{0};
    for (const wchar_t* action : {L"uninstall_1", L"uninstall_2"})
        ASSERT_TRUE(
            statistic.SendEvent(action, nullptr, FALSE, [&calledBack](bool ok) { calledBack += ok ? 1 : 100; }));
    ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(statistic.WaitForPendingSends(300));
    EXPECT_GE(::GetTickCount64() - start, 250u);
    EXPECT_EQ(calledBack, 0);
    ASSERT_TRUE(statistic.WaitForPendingSends(20000));
    EXPECT_EQ(calledBack, 2);  // both sent and answered before the wait ended
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(StatisticEvents, TheMachineHasConnectivityHere) {
    CStatistic statistic(HKEY_CURRENT_USER);
    EXPECT_TRUE(statistic.IsNetworkAvailable());
}

// OEM values as the product's installer writes them: name and data under the OEM key, in HKCU (a
// key of the tests' own) or in one view of HKLM (the program's). The key goes again when it was
// made here; in a key that was there, the values written go back to what they were.
class OemValues {
public:
    explicit OemValues(const wchar_t* flag, HKEY root = HKEY_CURRENT_USER, REGSAM view = 0) : root_(root), view_(view) {
        base::CRegistryKey existing;
        made_ = root == HKEY_CURRENT_USER || existing.Open(root, kAppPaths, KEY_READ | view) != ERROR_SUCCESS;
        if (flag) values_.emplace_back(new ScopedRegValue(root, kAppPaths, L"oem_f", flag, view));
    }
    void Map(const std::wstring& name, const std::wstring& host) {
        values_.emplace_back(
            new ScopedRegValue(root_, kAppPaths, EncryptStringW(name, kOemKey), EncryptStringW(host, kOemKey), view_));
    }
    ~OemValues() {
        values_.clear();
        if (made_) ::RegDeleteKeyExW(root_, kAppPaths, view_, 0);
    }
    OemValues(const OemValues&) = delete;
    OemValues& operator=(const OemValues&) = delete;

private:
    HKEY root_;
    REGSAM view_;
    bool made_ = false;
    std::vector<std::unique_ptr<ScopedRegValue>> values_;
};

TEST_F(StatisticEvents, TheOemMapSendsEventsToAnotherHostAndKeepsThePort) {
    OemValues oem(L"1");
    oem.Map(L"statis", L"localhost");
    oem.Map(L"other", L"elsewhere.example");
    CStatistic statistic(HKEY_CURRENT_USER);
    statistic.SetType(L"ziver");
    RecordedRequest request = SendAndReceive(statistic, L"uninstall_1", nullptr);
    EXPECT_EQ(request.Header("host"), "localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(request.path, "/dot");
    EXPECT_EQ(request.query.rfind("ptype=vorlixwp&pid=", 0), 0u);
}

// The program's reporter (its OEM map read from the machine) sends to the host mapped in HKLM's
// 32-bit view.
TEST_F(StatisticEvents, OemMachineKeySendsTheProgramsEventsToTheMappedHost) {
    OemValues oem(L"1", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    oem.Map(L"statis", L"localhost");
    CStatistic statistic;
    statistic.SetType(L"ziver");
    RecordedRequest request = SendAndReceive(statistic, L"uninstall_1", nullptr);
    EXPECT_EQ(request.Header("host"), "localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(request.path, "/dot");
}

TEST_F(StatisticEvents, TheOemMapIsIgnoredUnlessItsFlagIsOne) {
    for (const wchar_t* flag : {L"0", L"", static_cast<const wchar_t*>(nullptr)}) {
        OemValues oem(flag);
        oem.Map(L"statis", L"localhost");
        CStatistic statistic(HKEY_CURRENT_USER);
        statistic.SetType(L"ziver");
        RecordedRequest request = SendAndReceive(statistic, L"uninstall_1", nullptr);
        EXPECT_EQ(request.Header("host"), base::WideToUtf8(server.HostPort()));
    }
}

TEST(OemRedirect, HostReplacementRules) {
    OemValues oem(L"1");
    oem.Map(L"statis", L"new.example");
    COemConfig config(L"VUZEZIRA", HKEY_CURRENT_USER);  // the product code matches in any case
    ASSERT_TRUE(config.IsEnabled());
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"http://old.example/dot?a=1", L"http://new.example/dot?a=1"},
        {L"http://old.example:8080/dot?h=old.example", L"http://new.example:8080/dot?h=new.example"},
        {L"http://old.example", L"http://new.example"},
        {L"://old.example/x", L"://old.example/x"},  // "://" at index 0: no host
        {L"old.example/x", L"old.example/x"},        // no scheme
        {L"http://:80/x", L"http://new.example/x"},  // ":" at index 0 is no port: the whole ":80" is the host
        {L"http:///x", L"http:///x"},                // empty host
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(config.Redirect(L"statis", url), expected) << base::WideToUtf8(url);
    EXPECT_EQ(config.Redirect(L"Statis", L"http://old.example/"), L"http://old.example/");  // keys are exact
    COemConfig otherProduct(L"another", HKEY_CURRENT_USER);
    EXPECT_FALSE(otherProduct.IsEnabled());
}

TEST(OemRedirect, ValuesThatDoNotDecryptOrAreNotTextAreSkipped) {
    OemValues oem(L"1");
    oem.Map(L"statis", L"first.example");
    ScopedRegValue plain(HKEY_CURRENT_USER, kAppPaths, L"statis", L"plain.example");
    base::CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kAppPaths, KEY_SET_VALUE), ERROR_SUCCESS);
    DWORD number = 7;
    key.SetValue(EncryptStringW(L"dword", kOemKey).c_str(), REG_DWORD, &number, sizeof number);
    const char odd[] = "abc";  // an odd byte count
    key.SetValue(EncryptStringW(L"odd", kOemKey).c_str(), REG_SZ, odd, 3);
    COemConfig config(L"vuzezira", HKEY_CURRENT_USER);
    EXPECT_EQ(config.Redirect(L"statis", L"http://a.example/"), L"http://first.example/");
    EXPECT_EQ(config.Redirect(L"dword", L"http://a.example/"), L"http://a.example/");
    EXPECT_EQ(config.Redirect(L"odd", L"http://a.example/"), L"http://a.example/");
}

// Whether HKLM's App Paths key of the product holds the OEM flag in this registry view.
bool MachineKeyHasOemFlag(REGSAM view) {
    base::CRegistryKey key;
    std::wstring flag;
    return key.Open(HKEY_LOCAL_MACHINE, kAppPaths, KEY_READ | view) == ERROR_SUCCESS &&
           key.QueryString(L"oem_f", flag, 64) == ERROR_SUCCESS;
}

// Wine's prefix makes the 32-bit view's App Paths a link to the 64-bit key (one key both views
// share). For the scope of the owner the 32-bit view has an App Paths key of its own, as on a system
// that redirects it, so that a test can tell the views apart; then the link comes back as it was.
class SeparateAppPathsViews {
public:
    SeparateAppPathsViews() {
        base::CRegistryKey link;
        if (link.Open(HKEY_LOCAL_MACHINE, kWowAppPaths, KEY_READ | DELETE | KEY_WOW64_64KEY, REG_OPTION_OPEN_LINK) !=
                ERROR_SUCCESS ||
            !link.IsLink())
            return;
        wchar_t target[512] = {};
        DWORD size = sizeof target - sizeof(wchar_t), type = 0;
        if (::RegQueryValueExW(link.Get(), L"SymbolicLinkValue", nullptr, &type, reinterpret_cast<BYTE*>(target),
                               &size) != ERROR_SUCCESS ||
            type != REG_LINK)
            return;
        target_.assign(target, size / sizeof(wchar_t));
        separated_ = link.DeleteHeldKey() == ERROR_SUCCESS;
    }
    ~SeparateAppPathsViews() {
        if (!separated_) return;
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kWowAppPaths);
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kWowAppPaths, KEY_WOW64_64KEY, 0);
        base::CRegistryKey link;
        EXPECT_EQ(link.Create(HKEY_LOCAL_MACHINE, kWowAppPaths, KEY_ALL_ACCESS | KEY_CREATE_LINK | KEY_WOW64_64KEY,
                              REG_OPTION_CREATE_LINK),
                  ERROR_SUCCESS);
        EXPECT_EQ(link.SetValue(L"SymbolicLinkValue", REG_LINK, target_.data(),
                                static_cast<DWORD>(target_.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    SeparateAppPathsViews(const SeparateAppPathsViews&) = delete;
    SeparateAppPathsViews& operator=(const SeparateAppPathsViews&) = delete;

    bool Separated() const { return separated_; }

private:
    static constexpr wchar_t kWowAppPaths[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    std::wstring target_;
    bool separated_ = false;
};

// The program reads the OEM map in HKLM's 32-bit view, where the 32-bit product's installer writes
// it on 64-bit Windows; a map in the 64-bit view alone is not the product's and is never read,
// whatever the bitness of the build.
void CheckEachViewOnItsOwn() {
    const struct {
        const wchar_t* host32;  // the statistics host mapped in the 32-bit view; null: no map there
        const wchar_t* host64;  // the same in the 64-bit view
        const wchar_t* expected;
    } cases[] = {
        {L"wow32.example", nullptr, L"http://wow32.example:8080/dot"},
        {L"wow32.example", L"native64.example", L"http://wow32.example:8080/dot"},
        {nullptr, L"native64.example", L"http://old.example:8080/dot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            base::WideToUtf8(std::wstring(c.host32 ? c.host32 : L"-") + L" / " + (c.host64 ? c.host64 : L"-")));
        std::unique_ptr<OemValues> view32, view64;
        if (c.host32) {
            view32.reset(new OemValues(L"1", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY));
            view32->Map(L"statis", c.host32);
        }
        if (c.host64) {
            view64.reset(new OemValues(L"1", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY));
            view64->Map(L"statis", c.host64);
        }
        // Each view shows only what was written to it.
        ASSERT_EQ(MachineKeyHasOemFlag(KEY_WOW64_32KEY), c.host32 != nullptr);
        ASSERT_EQ(MachineKeyHasOemFlag(KEY_WOW64_64KEY), c.host64 != nullptr);
        COemConfig config(L"vuzezira");  // the program's root: HKLM
        EXPECT_EQ(config.IsEnabled(), c.host32 != nullptr);
        EXPECT_EQ(config.Redirect(L"statis", L"http://old.example:8080/dot"), c.expected);
    }
    EXPECT_FALSE(MachineKeyHasOemFlag(KEY_WOW64_32KEY)) << "the test's values are gone";
    EXPECT_FALSE(MachineKeyHasOemFlag(KEY_WOW64_64KEY)) << "the test's values are gone";
}

// With the views apart, as where App Paths is redirected; afterwards they share the key again.
TEST(OemMachineKey, OnlyTheThirtyTwoBitViewIsRead) {
    {
        SeparateAppPathsViews views;
        ASSERT_TRUE(views.Separated()) << "the 32-bit view's App Paths is no link to replace";
        CheckEachViewOnItsOwn();
    }
    OemValues probe(L"1", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    EXPECT_TRUE(MachineKeyHasOemFlag(KEY_WOW64_64KEY)) << "the views share App Paths again";
}

TEST(InstallDate, EscapingAndWholeDays) {
    EXPECT_EQ(EscapeInstallDate(L"2019-03-05 14:07:09"), L"2019-03-05%2014:07:09");
    EXPECT_EQ(EscapeInstallDate(L"a&b=c+d!'()*-._~%/\u671f"), L"a%26b%3dc%2bd!'()*-._~%/%e6%9c%9f");
    EXPECT_EQ(EscapeInstallDate(std::wstring(3000, L'x')).size(), 2600u);
    SYSTEMTIME today = {};
    today.wYear = 2019;
    today.wMonth = 3;
    today.wDay = 8;
    today.wHour = 1;
    EXPECT_EQ(Uninstall2Extra(L"2019-03-05 14:07:09", today), L"&ex1=3&ex2=2019-03-05%2014:07:09");
    EXPECT_EQ(Uninstall2Extra(L"2019-03-08 23:59:59", today), L"&ex1=0&ex2=2019-03-08%2023:59:59");
    EXPECT_EQ(Uninstall2Extra(L"2018-03-08 00:00:00", today), L"&ex1=365&ex2=2018-03-08%2000:00:00");
    EXPECT_EQ(Uninstall2Extra(L"", today), L"&ex1=0&ex2=");
    EXPECT_EQ(Uninstall2Extra(L"2019-03-05", today), L"&ex1=0&ex2=2019-03-05");
    EXPECT_EQ(Uninstall2Extra(L"2019-13-05 00:00:00", today), L"&ex1=0&ex2=2019-13-05%2000:00:00");
}

TEST(StatisticVersion, FileVersionOfAnExecutable) {
    CStatistic statistic(HKEY_CURRENT_USER);
    wchar_t buffer[260];
    EXPECT_TRUE(statistic.GetFileVersion(base::ModulePath().c_str(), buffer, 260));
    EXPECT_STREQ(buffer, L"3.4.5.6");
    wchar_t shortBuffer[4];
    EXPECT_TRUE(statistic.GetFileVersion(base::ModulePath().c_str(), shortBuffer, 4));
    EXPECT_STREQ(shortBuffer, L"3.4");
    EXPECT_FALSE(statistic.GetFileVersion(nullptr, buffer, 260));
    EXPECT_FALSE(statistic.GetFileVersion(L"C:\\missing.exe", buffer, 260));
}

}  // namespace
