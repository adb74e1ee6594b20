// The user's proxy settings as browsers apply them: a proxy script (PAC) served by one loopback
// server sends the request to a second one acting as the proxy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RegistryKey.h"
#include "base/Text.h"
#include "report/net/WinHttpClient.h"
#include "report/net/tests/LoopbackServer.h"

using namespace testing_support;

namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// One value of the user's hive as it was (or its absence), written back when the owner ends.
class SavedValue {
public:
    SavedValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) { had_ = Read(type_, data_); }
    ~SavedValue() {
        base::CRegistryKey key;
        if (key.Create(HKEY_CURRENT_USER, key_, KEY_SET_VALUE) != ERROR_SUCCESS) return;
        if (had_)
            key.SetValue(name_, type_, data_.data(), static_cast<DWORD>(data_.size()));
        else
            key.DeleteValue(name_);
    }
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

    bool Read(DWORD& type, std::vector<BYTE>& data) const {
        DWORD size = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, key_, name_, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return false;
        data.resize(size);
        return ::RegGetValueW(HKEY_CURRENT_USER, key_, name_, RRF_RT_ANY | RRF_NOEXPAND, &type,
                              size ? data.data() : nullptr, &size) == ERROR_SUCCESS;
    }
    bool Unchanged() const {
        DWORD type = 0;
        std::vector<BYTE> data;
        bool has = Read(type, data);
        return has == had_ && (!has || (type == type_ && data == data_));
    }

private:
    const wchar_t* key_;
    const wchar_t* name_;
    bool had_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

// The connection settings blob of Internet Options with only "use automatic configuration script"
// on: a header (version 0x46, a change counter, flags), then the manual proxy, its bypass list and
// the script's URL, each as a length and its bytes, then room the system fills in itself.
std::vector<BYTE> ScriptOnlySettings(const std::string& scriptUrl) {
    constexpr DWORD kDirect = 1, kUseScript = 4;
    std::vector<BYTE> blob;
    auto dword = [&blob](DWORD value) {
        for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    dword(0x46);
    dword(1);
    dword(kDirect | kUseScript);
    dword(0);  // no manual proxy
    dword(0);  // no bypass list
    dword(static_cast<DWORD>(scriptUrl.size()));
    blob.insert(blob.end(), scriptUrl.begin(), scriptUrl.end());
    blob.resize(blob.size() + 32, 0);
    return blob;
}

TEST(UserProxySettings, AProxyScriptSendsTheRequestThroughItsProxy) {
    LoopbackServer origin, proxy;
    ASSERT_TRUE(origin.IsListening());
    ASSERT_TRUE(proxy.IsListening());
    std::string proxyAddress = base::WideToUtf8(proxy.HostPort());
    origin.SetReply("/proxy.pac", {200,
                                   "function FindProxyForURL(url, host) {\n"
                                   "    if (shExpMatch(url, \"*/through-proxy*\")) return \"PROXY " +
                                       proxyAddress + "\";\n    return \"DIRECT\";\n}\n"});
    origin.SetDefaultReply({200, "from the origin"});
    proxy.SetDefaultReply({200, "from the proxy"});
    // The requests name the origin by name and the proxy by address: Wine's WinHTTP sends the
    // absolute form to a proxy only when the two host names differ.
    std::wstring originByName = L"localhost:" + std::to_wstring(origin.Port());
    std::string scriptUrl = "http://" + base::WideToUtf8(origin.HostPort()) + "/proxy.pac";

    const SavedValue originalSettings(kConnections, L"DefaultConnectionSettings");
    const SavedValue originalScript(kInternetSettings, L"AutoConfigURL");
    {
        SavedValue savedSettings(kConnections, L"DefaultConnectionSettings");
        SavedValue savedScript(kInternetSettings, L"AutoConfigURL");
        {
            base::CRegistryKey connections, settings;
            ASSERT_EQ(connections.Create(HKEY_CURRENT_USER, kConnections, KEY_SET_VALUE), ERROR_SUCCESS);
            std::vector<BYTE> blob = ScriptOnlySettings(scriptUrl);
            ASSERT_EQ(connections.SetValue(L"DefaultConnectionSettings", REG_BINARY, blob.data(),
                                           static_cast<DWORD>(blob.size())),
                      ERROR_SUCCESS);
            ASSERT_EQ(settings.Create(HKEY_CURRENT_USER, kInternetSettings, KEY_SET_VALUE), ERROR_SUCCESS);
            ASSERT_EQ(settings.SetString(L"AutoConfigURL", base::Utf8ToWide(scriptUrl)), ERROR_SUCCESS);
        }

        struct Case {
            const char* path;
            bool throughProxy;
        } cases[] = {{"/through-proxy/event?x=1", true}, {"/direct/event?x=2", false}};
        for (const Case& c : cases) {
            HttpReply reply;
            std::wstring url = L"http://" + originByName + base::Utf8ToWide(c.path);
            ASSERT_TRUE(WinHttpExchange(url, nullptr, reply)) << c.path;
            EXPECT_EQ(reply.status, 200u) << c.path;
            EXPECT_EQ(reply.body, c.throughProxy ? "from the proxy" : "from the origin") << c.path;
        }
        // The proxy saw the one request meant for it in absolute form; the origin served the script
        // and the direct request only.
        auto proxied = proxy.Requests();
        ASSERT_EQ(proxied.size(), 1u);
        EXPECT_EQ(proxied[0].method, "GET");
        EXPECT_EQ(proxied[0].path, "http://" + base::WideToUtf8(originByName) + "/through-proxy/event");
        EXPECT_EQ(proxied[0].query, "x=1");
        std::vector<std::string> served;
        for (const RecordedRequest& request : origin.Requests())
            if (request.path != "/proxy.pac") served.push_back(request.path);
        EXPECT_EQ(served, std::vector<std::string>{"/direct/event"});
        EXPECT_FALSE(origin.Requests().empty());
        EXPECT_EQ(origin.Requests()[0].path, "/proxy.pac");
    }
    // The user's settings are as they were.
    EXPECT_TRUE(originalSettings.Unchanged());
    EXPECT_TRUE(originalScript.Unchanged());
}

}  // namespace
