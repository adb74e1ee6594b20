#include <winsock2.h>
#include <ws2tcpip.h>

#include "report/net/tests/LoopbackServer.h"

#include <algorithm>
#include <cctype>

namespace testing_support {

namespace {

// A "never" reply holds its connection for at most this long, or until the stop event is
// signalled.
constexpr DWORD kConnectionLimitMs = 60000;  // no connection is served longer
// Reading stops once this many bytes have arrived. The check runs before each recv, so a request
// can overshoot this limit by less than one buffer.
constexpr size_t kMaxRequest = 1 << 20;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Leading spaces and tabs are cut, and trailing CRs are cut as well. For "\r", end is npos and
// npos + 1 wraps to 0, so the result is empty.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' counts as an escape only when two hex digits follow it; otherwise it is kept as is.
// "a%2Bb" gives "a+b", while "%4" stays "%4".
std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // For "%E6", this gives 14 * 16 + 6 = 230, the byte 0xE6.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// The first pair whose decoded name matches wins. A pair with no '=' gives an empty value. The
// `<=` bound lets a trailing '&' produce one last empty pair. For "data=x&second=", asking for
// "second" gives "".
std::string FormField(const std::string& body, const std::string& name) {
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = pair.find('=');
        // When there is no '=', equals is npos and the whole pair serves as the name.
        if (FormDecode(pair.substr(0, equals)) == name)
            return equals == std::string::npos ? std::string() : FormDecode(pair.substr(equals + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::string();
}

// Any failure returns early with listening_ false and no acceptor thread started. Tests check for
// this through IsListening.
LoopbackServer::LoopbackServer() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads the chosen one back into
    // address.
    address.sin_port = 0;  // a free port
    int length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(listener);
        return;
    }
    listener_ = listener;
    listening_ = true;
    port_ = ntohs(address.sin_port);
    // The thread starts only after listener_ and port_ are set, so AcceptLoop always sees them.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    if (stop_) ::SetEvent(stop_);
    // This makes the blocked accept() return INVALID_SOCKET, which ends AcceptLoop.
    if (listening_) ::closesocket(listener_);  // ends accept()
    if (acceptor_.joinable()) acceptor_.join();
    // The list is swapped out under the lock, but the joins happen outside it. Workers need lock_
    // to record their request and count their reply, so joining while holding the lock would block
    // them. No worker is added after this point, because the acceptor has already been joined.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
    if (stop_) ::CloseHandle(stop_);
    ::WSACleanup();
}

std::wstring LoopbackServer::HostPort() const { return L"127.0.0.1:" + std::to_wstring(port_); }

void LoopbackServer::SetReply(const std::string& path, const ServerReply& reply) {
    std::lock_guard<std::mutex> guard(lock_);
    replies_by_path_[path] = reply;
}

void LoopbackServer::SetDefaultReply(const ServerReply& reply) {
    std::lock_guard<std::mutex> guard(lock_);
    default_ = reply;
}

std::vector<RecordedRequest> LoopbackServer::Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

// Polls every 10 ms. Because the tick subtraction is unsigned, it still gives the elapsed time
// when GetTickCount wraps.
bool LoopbackServer::WaitForRequests(size_t count, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (requests_.size() >= count) return true;
        }
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(10);
    }
}

// replies_ counts each worker that parsed a header and then finished, whether it sent its reply,
// held the connection or was stopped.
bool LoopbackServer::WaitForReplies(size_t count, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (replies_ >= count) return true;
        }
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(10);
    }
}

// The reply is returned by copy under the lock, so the caller can use it after the lock is
// released.
ServerReply LoopbackServer::ReplyFor(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = replies_by_path_.find(path);
    return found == replies_by_path_.end() ? default_ : found->second;
}

void LoopbackServer::AcceptLoop() {
    for (;;) {
        SOCKET connection = ::accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET) return;  // closed by the destructor
        std::lock_guard<std::mutex> guard(lock_);
        // A connection accepted after the stop event is closed at once instead of being handed to
        // a new worker.
        if (::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) {
            ::closesocket(connection);
            return;
        }
        workers_.emplace_back([this, connection] { Serve(connection); });
    }
}

void LoopbackServer::Serve(UINT_PTR socket) {
    SOCKET connection = socket;
    // This 10 s receive timeout makes a silent client's recv fail, so the read loop ends.
    DWORD limit = 10000;
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos, contentLength = 0;
    while (data.size() < kMaxRequest) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string lower = Lower(data.substr(0, headerEnd));
                // The leading "\r\n" means only the start of a header line can match, never the
                // request line. The 17 skips exactly "\r\ncontent-length:", and strtoul skips the
                // spaces that follow.
                size_t at = lower.find("\r\ncontent-length:");
                if (at != std::string::npos) contentLength = strtoul(lower.c_str() + at + 17, nullptr, 10);
            }
        }
        // The request is complete at headerEnd + 4 + contentLength bytes. With headerEnd 100 and a
        // Content-Length of 10, that is 114 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
        int read = ::recv(connection, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer has closed and a negative value on an error or timeout;
        // both stop the reading.
        if (read <= 0) break;
        data.append(buffer, read);
    }
    // Without a complete header block, nothing is recorded and replies_ is not counted.
    if (headerEnd == std::string::npos) {
        ::closesocket(connection);
        return;
    }

    RecordedRequest request;
    std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t space1 = requestLine.find(' ');
    size_t space2 = requestLine.find(' ', space1 + 1);
    request.method = requestLine.substr(0, space1);
    // "GET /a?b=1 HTTP/1.1" gives method "GET" and target "/a?b=1", which splits into path "/a"
    // and query "b=1". An absolute-form target sent to a proxy keeps its scheme and host in path.
    std::string target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.query = target.substr(question + 1);
    // Each pass starts at a "\r\n" and takes the line after it. Lines without a colon are skipped.
    // Names are trimmed and lower-cased, and a repeated name keeps its last value.
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        at = next;
    }
    // The body is cut to Content-Length; if the peer closed early, it holds only what arrived.
    request.body = data.substr(headerEnd + 4, contentLength);
    ServerReply reply = ReplyFor(request.path);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The request is recorded before the delay, so WaitForRequests can succeed while the reply
        // is still pending.
        requests_.push_back(request);
    }

    DWORD wait = reply.never ? kConnectionLimitMs : reply.delayMs;
    // A zero wait skips the stop check entirely. A stop during a delay suppresses the reply, but
    // the connection is still closed and counted.
    bool stopped = wait > 0 && ::WaitForSingleObject(stop_, wait) == WAIT_OBJECT_0;
    if (!reply.never && !stopped) {
        // reply.headers sit between Content-Type and Content-Length, so each of its lines must end
        // in CR LF.
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nContent-Type: text/plain\r\n" +
                               reply.headers + "Content-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
        ::send(connection, response.data(), static_cast<int>(response.size()), 0);
        ::shutdown(connection, SD_SEND);
    }
    ::closesocket(connection);
    std::lock_guard<std::mutex> guard(lock_);
    // The count rises only after closesocket, so a true WaitForReplies means the connection is
    // already closed.
    ++replies_;
}

}  // namespace testing_support
