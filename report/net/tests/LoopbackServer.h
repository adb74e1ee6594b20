#pragma once
// An HTTP server for the network tests: it listens on 127.0.0.1 on a free port, records every
// request (method, path, query, headers, body) and answers what the test asks for: a status and
// body, after a delay, or never (the connection is held until the server stops). It stops with
// its owner, and every connection gives up after a bounded time.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct RecordedRequest {
    std::string method, path, query, body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

struct ServerReply {
    int status = 200;
    std::string body;
    DWORD delayMs = 0;
    bool never = false;
    std::string headers{};  // further header lines, each ending in CR LF ("Location: ...\r\n")
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool IsListening() const { return listening_; }
    unsigned short Port() const { return port_; }
    // "127.0.0.1:port", the form UNINST_TEST_SERVER takes.
    std::wstring HostPort() const;
    // The answer for requests whose path is path (without the query); others get the default.
    void SetReply(const std::string& path, const ServerReply& reply);
    void SetDefaultReply(const ServerReply& reply);

    std::vector<RecordedRequest> Requests();
    // Whether count requests have arrived within timeoutMs.
    bool WaitForRequests(size_t count, DWORD timeoutMs);
    // Whether count replies have been written (or refused) within timeoutMs.
    bool WaitForReplies(size_t count, DWORD timeoutMs);

private:
    void AcceptLoop();
    void Serve(UINT_PTR connection);  // a SOCKET
    ServerReply ReplyFor(const std::string& path);

    UINT_PTR listener_ = ~UINT_PTR(0);  // a SOCKET; winsock2.h stays out of this header
    bool listening_ = false;
    unsigned short port_ = 0;
    HANDLE stop_ = nullptr;
    std::mutex lock_;
    std::vector<RecordedRequest> requests_;
    size_t replies_ = 0;
    std::map<std::string, ServerReply> replies_by_path_;
    ServerReply default_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// Sets UNINST_TEST_SERVER for the scope of the owner; the earlier value (or none) comes back.
class ScopedTestServerVariable {
public:
    explicit ScopedTestServerVariable(const std::wstring& hostPort) {
        wchar_t old[256];
        DWORD length = ::GetEnvironmentVariableW(L"UNINST_TEST_SERVER", old, 256);
        hadOld_ = length > 0 && length < 256;
        if (hadOld_) old_.assign(old, length);
        ::SetEnvironmentVariableW(L"UNINST_TEST_SERVER", hostPort.c_str());
    }
    ~ScopedTestServerVariable() { ::SetEnvironmentVariableW(L"UNINST_TEST_SERVER", hadOld_ ? old_.c_str() : nullptr); }
    ScopedTestServerVariable(const ScopedTestServerVariable&) = delete;
    ScopedTestServerVariable& operator=(const ScopedTestServerVariable&) = delete;

private:
    bool hadOld_ = false;
    std::wstring old_;
};

// The value of a field in a form-encoded body ("+" and %XX decoded); empty when absent.
std::string FormField(const std::string& body, const std::string& name);

}  // namespace testing_support
