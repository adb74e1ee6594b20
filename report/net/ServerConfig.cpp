/*
 * Builds request addresses and, when the test switch is compiled in, swaps their host for the one
 * named in UNINST_TEST_SERVER.
 */
#include "report/net/ServerConfig.h"

#include <windows.h>

namespace {

// The test build's redirection: UNINST_TEST_SERVER as host:port. The shipping build has none.
std::wstring TestServer() {
#ifdef UNINST_TEST_SERVER_SWITCH
    wchar_t value[256] = {};
    DWORD length = ::GetEnvironmentVariableW(L"UNINST_TEST_SERVER", value, 256);
    // A value of 256 characters or more makes the call return the size it needs, so it is ignored
    // just like an unset variable.
    if (length > 0 && length < 256) return std::wstring(value, length);
#endif
    return std::wstring();
}

}  // namespace

std::wstring ServerUrl(const wchar_t* host, const std::wstring& pathAndQuery) {
    std::wstring server = TestServer();
    return L"http://" + (server.empty() ? std::wstring(host) : server) + pathAndQuery;
}

std::wstring RouteToTestServer(const std::wstring& url) {
    std::wstring server = TestServer();
    size_t scheme = url.find(L"://");
    if (server.empty() || scheme == std::wstring::npos) return url;
    size_t path = url.find(L'/', scheme + 3);
    return L"http://" + server + (path == std::wstring::npos ? std::wstring() : url.substr(path));
}
