#include "report/net/WinHttpClient.h"

#include <winhttp.h>

#include "base/Owners.h"

namespace {

// Connection limits of our own: a name lookup or connection that hangs ends the request instead of
// holding the caller (the program's own waits are shorter where it cares).
constexpr int kResolveTimeoutMs = 10000;
constexpr int kConnectTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 30000;
constexpr int kReceiveTimeoutMs = 30000;
constexpr size_t kMaxBody = 16u << 20;

struct WinHttpApi {
    decltype(&::WinHttpOpen) Open = nullptr;
    decltype(&::WinHttpConnect) Connect = nullptr;
    decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
    decltype(&::WinHttpSendRequest) SendRequest = nullptr;
    decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
    decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
    decltype(&::WinHttpReadData) ReadData = nullptr;
    decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
    decltype(&::WinHttpCrackUrl) CrackUrl = nullptr;
    decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;
    decltype(&::WinHttpSetOption) SetOption = nullptr;
    decltype(&::WinHttpGetIEProxyConfigForCurrentUser) GetIEProxyConfig = nullptr;
    decltype(&::WinHttpGetProxyForUrl) GetProxyForUrl = nullptr;  // optional: without it, no automatic set-up
    bool complete = false;
};

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

BOOL CALLBACK LoadApi(PINIT_ONCE, PVOID parameter, PVOID*) {
    auto* api = static_cast<WinHttpApi*>(parameter);
    // Kept loaded for the life of the process: requests may run on any thread until it ends.
    HMODULE module = ::LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return TRUE;
    Resolve(module, "WinHttpOpen", api->Open);
    Resolve(module, "WinHttpConnect", api->Connect);
    Resolve(module, "WinHttpOpenRequest", api->OpenRequest);
    Resolve(module, "WinHttpSendRequest", api->SendRequest);
    Resolve(module, "WinHttpReceiveResponse", api->ReceiveResponse);
    Resolve(module, "WinHttpQueryHeaders", api->QueryHeaders);
    Resolve(module, "WinHttpReadData", api->ReadData);
    Resolve(module, "WinHttpCloseHandle", api->CloseHandle);
    Resolve(module, "WinHttpCrackUrl", api->CrackUrl);
    Resolve(module, "WinHttpSetTimeouts", api->SetTimeouts);
    Resolve(module, "WinHttpSetOption", api->SetOption);
    Resolve(module, "WinHttpGetIEProxyConfigForCurrentUser", api->GetIEProxyConfig);
    Resolve(module, "WinHttpGetProxyForUrl", api->GetProxyForUrl);
    api->complete = api->Open && api->Connect && api->OpenRequest && api->SendRequest && api->ReceiveResponse &&
                    api->QueryHeaders && api->ReadData && api->CloseHandle && api->CrackUrl && api->SetTimeouts &&
                    api->SetOption && api->GetIEProxyConfig;
    return TRUE;
}

const WinHttpApi* Api() {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    static WinHttpApi api;
    ::InitOnceExecuteOnce(&once, &LoadApi, &api, nullptr);
    return api.complete ? &api : nullptr;
}

// A WinHTTP handle (session, connection or request), closed once.
class CInternetHandle {
public:
    CInternetHandle(const WinHttpApi* api, HINTERNET handle) : api_(api), handle_(handle) {}
    ~CInternetHandle() {
        if (handle_) api_->CloseHandle(handle_);
    }
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
    HINTERNET Get() const { return handle_; }

private:
    const WinHttpApi* api_;
    HINTERNET handle_;
};

// The strings of the user's proxy configuration, freed with GlobalFree.
struct ProxyConfig : WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
    ProxyConfig() : WINHTTP_CURRENT_USER_IE_PROXY_CONFIG{} {}
    ~ProxyConfig() {
        for (LPWSTR text : {lpszAutoConfigUrl, lpszProxy, lpszProxyBypass})
            if (text) ::GlobalFree(text);
    }
    ProxyConfig(const ProxyConfig&) = delete;
    ProxyConfig& operator=(const ProxyConfig&) = delete;
};

// The answer of an automatic proxy set-up, its strings freed with GlobalFree.
struct ProxyInfo : WINHTTP_PROXY_INFO {
    ProxyInfo() : WINHTTP_PROXY_INFO{} {}
    ~ProxyInfo() {
        for (LPWSTR text : {lpszProxy, lpszProxyBypass})
            if (text) ::GlobalFree(text);
    }
    ProxyInfo(const ProxyInfo&) = delete;
    ProxyInfo& operator=(const ProxyInfo&) = delete;
};

constexpr wchar_t kUserAgent[] = L"Mozilla/5.0";

// What the user's automatic set-up (auto-detection, a script, or both) says for this URL. The
// script is fetched directly, within the request's own time limits.
bool AutomaticProxyFor(const WinHttpApi* api, const ProxyConfig& user, const std::wstring& url, ProxyInfo& found) {
    if (!api->GetProxyForUrl) return false;
    CInternetHandle session(
        api, api->Open(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.Get()) return false;
    api->SetTimeouts(session.Get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    if (user.fAutoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (user.lpszAutoConfigUrl && *user.lpszAutoConfigUrl) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
    }
    if (options.dwFlags == 0) return false;
    if (api->GetProxyForUrl(session.Get(), url.c_str(), &options, &found)) return true;
    // A script server that asks who we are gets the user's logon, as a browser would give it.
    if (::GetLastError() != ERROR_WINHTTP_LOGIN_FAILURE) return false;
    options.fAutoLogonIfChallenged = TRUE;
    return api->GetProxyForUrl(session.Get(), url.c_str(), &options, &found) != FALSE;
}

// A session with the user's proxy settings as browsers apply them: the automatic set-up decides for
// the URL when the user has one; when it is off or decides nothing, the manual proxy when one is
// set; otherwise the machine's WinHTTP default, which is the direct connection unless an
// administrator configured one.
HINTERNET OpenSession(const WinHttpApi* api, const std::wstring& url) {
    ProxyConfig user;
    if (api->GetIEProxyConfig(&user)) {
        ProxyInfo found;
        if (AutomaticProxyFor(api, user, url, found)) {
            if (found.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && found.lpszProxy && *found.lpszProxy)
                return api->Open(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, found.lpszProxy,
                                 found.lpszProxyBypass ? found.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0);
            return api->Open(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                             0);
        }
        if (user.lpszProxy && *user.lpszProxy)
            return api->Open(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, user.lpszProxy,
                             user.lpszProxyBypass ? user.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0);
    }
    return api->Open(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

}  // namespace

std::string FormUrlEncode(const std::wstring& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string utf8;
    if (!value.empty()) {
        int length = ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), nullptr, 0,
                                           nullptr, nullptr);
        utf8.resize(length > 0 ? length : 0);
        if (length > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), utf8.data(), length,
                                  nullptr, nullptr);
    }
    std::string encoded;
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

BOOL WinHttpExchange(const std::wstring& url, const std::string* formBody, HttpReply& reply) {
    reply = HttpReply();
    const WinHttpApi* api = Api();
    if (!api || url.empty()) return FALSE;

    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!api->CrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) || parts.dwHostNameLength == 0)
        return FALSE;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return FALSE;
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";

    CInternetHandle session(api, OpenSession(api, url));
    if (!session.Get()) return FALSE;
    api->SetTimeouts(session.Get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);
    CInternetHandle connection(api, api->Connect(session.Get(), host.c_str(), parts.nPort, 0));
    if (!connection.Get()) return FALSE;
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    CInternetHandle request(api, api->OpenRequest(connection.Get(), formBody ? L"POST" : L"GET", object.c_str(),
                                                  nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request.Get()) return FALSE;
    // A reply that points elsewhere is the reply: a redirect could send the request, and what it
    // carries, to any host. Not sent at all when redirects cannot be turned off.
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    if (!api->SetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects)) return FALSE;

    static const wchar_t kFormHeader[] = L"Content-Type: application/x-www-form-urlencoded\r\n";
    BOOL sent =
        formBody
            ? api->SendRequest(request.Get(), kFormHeader, static_cast<DWORD>(-1), const_cast<char*>(formBody->data()),
                               static_cast<DWORD>(formBody->size()), static_cast<DWORD>(formBody->size()), 0)
            : api->SendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    if (!sent || !api->ReceiveResponse(request.Get(), nullptr)) return FALSE;

    DWORD status = 0, size = sizeof status;
    if (!api->QueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return FALSE;
    std::string body;
    char buffer[8192];
    for (;;) {
        DWORD read = 0;
        if (!api->ReadData(request.Get(), buffer, sizeof buffer, &read)) return FALSE;
        if (read == 0) break;
        if (body.size() + read > kMaxBody) return FALSE;
        body.append(buffer, read);
    }
    reply.status = status;
    reply.body = std::move(body);
    return TRUE;
}
