#include "service/web/MhdWebServer.h"
#include "service/base/Ipv4.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "service/SessionTable.h"
#include "service/limits/PushPacer.h"
#include "service/limits/ReplyLimiter.h"
#include "service/web/WebRules.h"

namespace zimsvc {

namespace {

using Status = BrowserApprovals::Status;

// Connections beyond the strangers' limit, for the addresses of approved
// browsers: a table full of strangers' connections does not lock them out.
constexpr size_t APPROVED_RESERVE = 16;
constexpr size_t APPROVED_HOSTS = 256;
// The library's pool per connection: the read buffer (so all of one request's
// header lines), the parsed headers and the answer's own headers.
constexpr size_t CONNECTION_MEMORY = 16 * 1024;
// A kept-alive connection with nothing to say is closed after this long.
constexpr unsigned IDLE_SECONDS = 10;
// How often deadlines, paced reports and waiting pages are looked at.
constexpr auto TICK = std::chrono::milliseconds(50);
// How often a waiting page's approval is asked again.
constexpr long long WAITING_RECHECK_MS = 1000;
constexpr size_t RATED_HOSTS = 256;

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t addressOf(const sockaddr* a)
{
    if (!a || a->sa_family != AF_INET) return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
}

std::string header(MHD_Connection* c, const char* name)
{
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? v : "";
}

// A browser's own description for the owner's question, from its User-Agent.
std::string browserName(MHD_Connection* c)
{
    const std::string agent = header(c, "User-Agent");
    std::string name = "web browser";
    for (const char* os : {"Android", "iPhone", "iPad", "Linux", "Windows", "Mac OS"})
        if (agent.find(os) != std::string::npos) return name + " (" + os + ")";
    return name;
}

// The token's first 32 bits name the browser to the command rate: the tokens
// are random, so two browsers share a bucket only by a 1 in 4 billion chance.
uint32_t tokenKey(const std::string& token)
{
    return static_cast<uint32_t>(std::stoul(token.substr(0, 8), nullptr, 16));
}

}  // namespace

// One TCP connection, for its deadline and the count of connections.
struct Connection {
    int fd = -1;
    uint32_t host = 0;
    long long deadlineMs = 0;  // 0: none (answering, or streaming)
};

// One request, from its request line to its end (the library's request context).
struct Request {
    enum Kind { NEW, PAGE, STREAM, COMMAND };
    Kind kind = NEW;
    bool headersIn = false;
    bool served = false;
    MHD_Connection* conn = nullptr;  // null once the library is done with it
    MhdWebServer::Core* core = nullptr;
    uint32_t host = 0;
    std::string token, name;
    bool suspended = false;
    // A command: its body, and the answer from the service's thread.
    std::string body;
    bool tooLong = false;
    bool posted = false;
    std::optional<int> status;
    std::string answer;
    // A stream.
    std::string out;  // bytes not yet taken by the library
    bool first = true, asked = false, jobOut = false, admitted = false, slot = false, ending = false;
    std::optional<Status> admission;
    long long checkAtMs = 0, lastWriteMs = 0, wakeAtMs = 0;
    long long seq = -1;
    PushPacer pacer;
    std::string pending[REPORT_KINDS];
};

using RequestPtr = std::shared_ptr<Request>;

struct MhdWebServer::Core : std::enable_shared_from_this<MhdWebServer::Core> {
    Core(const WebOptions& o, const WebParts& p)
        : options(o), parts(p), rate(o.requestsPerSecond, o.requestBurst, RATED_HOSTS),
          commandRate(Session::COMMANDS_PER_SECOND, Session::COMMAND_BURST, RATED_HOSTS)
    {}

    WebOptions options;
    WebParts parts;
    MHD_Daemon* daemon = nullptr;
    uint16_t port = 0;
    std::string error;
    std::map<std::string, std::pair<std::string, std::string>> files;  // path: type, bytes
    std::thread pump;

    std::mutex mutex;  // guards what follows
    std::atomic<bool> stopping{false};
    ReplyLimiter rate;
    std::unordered_set<Connection*> open;
    std::unordered_map<uint32_t, size_t> openPerHost;
    std::unordered_map<uint32_t, long long> approvedHosts;  // host: when last admitted
    std::unordered_set<RequestPtr> streams;
    std::unordered_set<RequestPtr> waiting;  // commands suspended until the service answers
    std::map<uint32_t, size_t> slotsPerHost;
    size_t slots = 0;
    std::vector<uint32_t> ownAddresses;
    long long ownAddressesAt = -1;

    ReplyLimiter commandRate;  // the service's thread only

    bool readPageFile(const std::string& name, const std::string& type);
    void run();
    void resumeLocked(Request& r);
    bool approvedLocked(uint32_t host) const { return approvedHosts.count(host) != 0; }
    void noteAdmitted(uint32_t host);
    bool ownHostLocked(const std::string& host);
    bool takeSlotLocked(uint32_t host);
    void dropSlotLocked(uint32_t host);

    MHD_Result accept(const sockaddr* addr);
    void connection(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code);
    void* requestLine(MHD_Connection* c);
    void completed(MHD_Connection* c, void** context);
    MHD_Result access(MHD_Connection* c, const char* url, const char* method, const char* data, size_t* size,
                      void** context);
    MHD_Result begin(const RequestPtr& r, MHD_Connection* c, const std::string& url, const std::string& method);
    MHD_Result serve(const RequestPtr& r, MHD_Connection* c, const std::string& url);
    MHD_Result finishCommand(const RequestPtr& r, MHD_Connection* c);
    ssize_t readStream(const RequestPtr& r, char* buf, size_t max);
    void fillStreamLocked(const RequestPtr& r, long long now);
    void postAdmission(const RequestPtr& r, bool ask);
    void endStream(const RequestPtr& r);
    Connection* connectionOf(MHD_Connection* c);
};

namespace {

MHD_Result answer(MHD_Connection* c, int status, const std::string& text, bool close = false)
{
    MHD_Response* res = MHD_create_response_from_buffer(text.size() + 1, const_cast<char*>((text + "\n").c_str()),
                                                        MHD_RESPMEM_MUST_COPY);
    if (!res) return MHD_NO;
    MHD_add_response_header(res, "Content-Type", "text/plain; charset=utf-8");
    MHD_add_response_header(res, "X-Content-Type-Options", "nosniff");
    if (close) MHD_add_response_header(res, "Connection", "close");
    MHD_Result r = MHD_queue_response(c, static_cast<unsigned>(status), res);
    MHD_destroy_response(res);
    return r;
}

// Not in another site's frame, nothing loaded from elsewhere.
void pageHeaders(MHD_Response* res)
{
    MHD_add_response_header(res, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(res, "Content-Security-Policy",
                            "default-src 'self'; img-src 'self'; frame-ancestors 'none'; base-uri 'none'");
    MHD_add_response_header(res, "Referrer-Policy", "no-referrer");
}

MHD_Result headerSize(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    *static_cast<size_t*>(cls) += std::strlen(key) + (value ? std::strlen(value) : 0) + 4;  // ": " and CRLF
    return MHD_YES;
}

}  // namespace

bool MhdWebServer::Core::readPageFile(const std::string& name, const std::string& type)
{
    std::ifstream in(options.pageDir + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || bytes.str().empty()) {
        error = "cannot read the page file " + options.pageDir + "/" + name;
        return false;
    }
    files["/" + name] = {type, bytes.str()};
    return true;
}

Connection* MhdWebServer::Core::connectionOf(MHD_Connection* c)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

void MhdWebServer::Core::resumeLocked(Request& r)
{
    if (!r.suspended || !r.conn) return;
    r.suspended = false;
    MHD_resume_connection(r.conn);
}

void MhdWebServer::Core::noteAdmitted(uint32_t host)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (approvedHosts.size() >= APPROVED_HOSTS && !approvedHosts.count(host)) {
        auto oldest = std::min_element(approvedHosts.begin(), approvedHosts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        approvedHosts.erase(oldest);
    }
    approvedHosts[host] = nowMs();
}

bool MhdWebServer::Core::ownHostLocked(const std::string& host)
{
    // The PC's addresses change (a new Wi-Fi); looked up again every few seconds.
    const long long now = nowMs();
    if (ownAddressesAt < 0 || now - ownAddressesAt > 3000) {
        ownAddressesAt = now;
        ownAddresses.clear();
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* i = list; i; i = i->ifa_next)
                if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) ownAddresses.push_back(addressOf(i->ifa_addr));
            freeifaddrs(list);
        }
    }
    return WebRules::allowedHost(host, port, ownAddresses, options.hostNames);
}

bool MhdWebServer::Core::takeSlotLocked(uint32_t host)
{
    if (slots >= options.maxStreams || slotsPerHost[host] >= options.maxStreamsPerHost) return false;
    ++slotsPerHost[host];
    ++slots;
    return true;
}

void MhdWebServer::Core::dropSlotLocked(uint32_t host)
{
    if (--slotsPerHost[host] == 0) slotsPerHost.erase(host);
    --slots;
}

MHD_Result MhdWebServer::Core::accept(const sockaddr* addr)
{
    const uint32_t host = addressOf(addr);
    if (!host || !options.senders.allows(host)) return MHD_NO;
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return MHD_NO;
    if (open.size() >= options.maxConnections + APPROVED_RESERVE) return MHD_NO;
    if (open.size() >= options.maxConnections && !approvedLocked(host)) return MHD_NO;
    // The PC itself (its own browser's windows and tabs) is no stranger of the LAN.
    auto n = openPerHost.find(host);
    if ((host >> 24) != 127 && n != openPerHost.end() && n->second >= options.maxConnectionsPerHost) return MHD_NO;
    return MHD_YES;
}

void MhdWebServer::Core::connection(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* conn = new Connection;
        const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo* from = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        conn->fd = fd ? fd->connect_fd : -1;
        conn->host = from ? addressOf(from->client_addr) : 0;
        // A tap's command is one small request: sent at once, not held for more.
        int one = 1;
        if (conn->fd >= 0) setsockopt(conn->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        conn->deadlineMs = nowMs() + options.requestSeconds * 1000LL;
        std::lock_guard<std::mutex> lock(mutex);
        open.insert(conn);
        ++openPerHost[conn->host];
        *context = conn;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto* conn = static_cast<Connection*>(*context);
        if (!conn) return;
        std::lock_guard<std::mutex> lock(mutex);
        open.erase(conn);
        if (--openPerHost[conn->host] == 0) openPerHost.erase(conn->host);
        delete conn;
        *context = nullptr;
    }
}

void* MhdWebServer::Core::requestLine(MHD_Connection* c)
{
    // The request line is in: the rest of the request has its time from here
    // (or less, when the connection's own deadline is nearer).
    if (Connection* conn = connectionOf(c)) {
        std::lock_guard<std::mutex> lock(mutex);
        const long long by = nowMs() + options.requestSeconds * 1000LL;
        if (conn->deadlineMs == 0 || conn->deadlineMs > by) conn->deadlineMs = by;
    }
    auto* r = new RequestPtr(std::make_shared<Request>());
    (*r)->conn = c;
    return r;
}

void MhdWebServer::Core::completed(MHD_Connection* c, void** context)
{
    Connection* conn = c ? connectionOf(c) : nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // A kept-alive connection's next request: its request line within the idle
    // time, all of it within its own time after that (see requestLine).
    if (conn) conn->deadlineMs = nowMs() + (IDLE_SECONDS + options.requestSeconds) * 1000LL;
    auto* r = static_cast<RequestPtr*>(*context);
    if (!r) return;
    (*r)->conn = nullptr;
    waiting.erase(*r);
    delete r;
    *context = nullptr;
}

MHD_Result MhdWebServer::Core::access(MHD_Connection* c, const char* url, const char* method, const char* data,
                                      size_t* size, void** context)
{
    auto* holder = static_cast<RequestPtr*>(*context);
    if (!holder) {
        holder = new RequestPtr(std::make_shared<Request>());
        (*holder)->conn = c;
        *context = holder;
    }
    const RequestPtr& r = *holder;
    // The first call: the headers are in. Refusals go at once (the library then
    // closes the connection); an answer to keep the connection for waits for
    // the next call.
    if (!r->headersIn) {
        r->headersIn = true;
        return begin(r, c, url, method);
    }
    if (r->kind == Request::PAGE || r->kind == Request::STREAM) {
        if (r->served) return MHD_YES;
        return serve(r, c, url);
    }
    if (r->kind != Request::COMMAND) return MHD_YES;
    if (*size > 0) {
        if (r->body.size() + *size > WebRules::MAX_BODY) r->tooLong = true;
        else r->body.append(data, *size);
        *size = 0;
        return MHD_YES;
    }
    return finishCommand(r, c);
}

MHD_Result MhdWebServer::Core::begin(const RequestPtr& r, MHD_Connection* c, const std::string& url,
                                     const std::string& method)
{
    // All of the request's header lines together; more is no browser's.
    size_t headers = 0;
    MHD_get_connection_values(c, MHD_HEADER_KIND, &headerSize, &headers);
    if (headers > WebRules::MAX_HEADERS)
        return answer(c, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "headers too large", true);
    const MHD_ConnectionInfo* from = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    r->host = from ? addressOf(from->client_addr) : 0;
    const std::string host = header(c, "Host");
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!rate.allow(r->host, nowMs())) return answer(c, 429, "too many requests");
        // A page from elsewhere whose name now points here sends its own name.
        if (!ownHostLocked(host)) return answer(c, MHD_HTTP_MISDIRECTED_REQUEST, "not a name of this PC", true);
    }
    // Another site's page the phone has open may send requests here, but its
    // requests name that site as their origin.
    const bool changes = method != "GET" && method != "HEAD";
    const char* origin = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Origin");
    if ((changes || origin) && !WebRules::sameOrigin(origin ? origin : "", host))
        return answer(c, 403, "not from this page");
    r->token = WebRules::tokenFrom(header(c, "Cookie"));
    r->name = browserName(c);

    if (method == "POST" && url == "/command") {
        r->kind = Request::COMMAND;
        const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length");
        if (length && std::strtoull(length, nullptr, 10) > WebRules::MAX_BODY) return answer(c, 413, "too long", true);
        return MHD_YES;
    }
    if (changes) return answer(c, 405, "not here");
    if (Connection* conn = connectionOf(c)) {
        std::lock_guard<std::mutex> lock(mutex);
        conn->deadlineMs = 0;  // the whole request is in
    }
    if (url == "/events") {
        if (r->token.empty()) return answer(c, 403, "no token: open the page first");
        r->kind = Request::STREAM;
        return MHD_YES;
    }
    if (!parts.page->image(url.substr(1)) && !files.count(url)) return answer(c, 404, "not here");
    r->kind = Request::PAGE;
    return MHD_YES;
}

MHD_Result MhdWebServer::Core::serve(const RequestPtr& r, MHD_Connection* c, const std::string& url)
{
    if (r->kind == Request::STREAM) {
        {
            // Who it is first: a browser nobody let in holds no slot, and one
            // let in is told at once (503) when its phone has all it may have.
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return answer(c, 503, "stopping", true);
            if (!r->asked) {
                r->asked = true;
                postAdmission(r, true);
                if (!r->jobOut) return answer(c, 503, "busy");
                r->suspended = true;
                waiting.insert(r);
                MHD_suspend_connection(c);
                return MHD_YES;
            }
            if (r->jobOut) return MHD_YES;
            waiting.erase(r);
            if (r->admission == Status::ADMITTED) {
                if (!takeSlotLocked(r->host)) return answer(c, 503, "too many open pages");
                r->slot = true;
            }
        }
        r->served = true;
        r->core = this;
        auto* cls = new RequestPtr(r);
        MHD_Response* res = MHD_create_response_from_callback(
            MHD_SIZE_UNKNOWN, 1024,
            [](void* p, uint64_t, char* buf, size_t max) -> ssize_t {
                const RequestPtr& s = *static_cast<RequestPtr*>(p);
                return s->core->readStream(s, buf, max);
            },
            cls,
            [](void* p) {
                auto* s = static_cast<RequestPtr*>(p);
                (*s)->core->endStream(*s);
                delete s;
            });
        if (!res) {
            delete cls;
            return MHD_NO;
        }
        MHD_add_response_header(res, "Content-Type", "text/event-stream");
        MHD_add_response_header(res, "Cache-Control", "no-cache");
        pageHeaders(res);
        {
            std::lock_guard<std::mutex> lock(mutex);
            streams.insert(r);
        }
        MHD_Result done = MHD_queue_response(c, MHD_HTTP_OK, res);
        MHD_destroy_response(res);
        return done;
    }
    r->served = true;
    MHD_Response* res = nullptr;
    bool page = false;
    if (const SkinPage::Image* image = parts.page->image(url.substr(1))) {
        res = MHD_create_response_from_buffer(image->bytes.size(), const_cast<char*>(image->bytes.data()),
                                              MHD_RESPMEM_PERSISTENT);
        if (res) {
            MHD_add_response_header(res, "Content-Type", image->type.c_str());
            MHD_add_response_header(res, "Cache-Control", "max-age=3600");
        }
    } else {
        auto file = files.find(url);
        if (file == files.end()) return answer(c, 404, "not here");
        res = MHD_create_response_from_buffer(file->second.second.size(), const_cast<char*>(file->second.second.data()),
                                              MHD_RESPMEM_PERSISTENT);
        if (res) {
            MHD_add_response_header(res, "Content-Type", file->second.first.c_str());
            MHD_add_response_header(res, "Cache-Control", "no-cache");
        }
        page = url == "/" || url == "/index.html";
    }
    if (!res) return MHD_NO;
    pageHeaders(res);
    if (page) {
        // The page itself: a browser without a token gets one, and asks to be let
        // in at once, so the owner's question is up while the page loads.
        if (r->token.empty()) {
            r->token = WebRules::newToken();
            if (!r->token.empty()) MHD_add_response_header(res, "Set-Cookie", WebRules::setCookie(r->token).c_str());
        }
        if (!r->token.empty()) {
            std::weak_ptr<Core> weak = shared_from_this();
            parts.mailbox->post([weak, token = r->token, name = r->name, host = r->host] {
                auto core = weak.lock();
                if (core && core->parts.admit(token, name, host, true) == Status::ADMITTED) core->noteAdmitted(host);
            });
        }
    }
    MHD_Result done = MHD_queue_response(c, MHD_HTTP_OK, res);
    MHD_destroy_response(res);
    return done;
}

MHD_Result MhdWebServer::Core::finishCommand(const RequestPtr& r, MHD_Connection* c)
{
    if (r->status) return answer(c, *r->status, r->answer);
    if (r->tooLong) return answer(c, 413, "too long", true);
    if (r->posted) return MHD_YES;
    if (Connection* conn = connectionOf(c)) {
        std::lock_guard<std::mutex> lock(mutex);
        conn->deadlineMs = 0;  // the whole request is in
    }
    if (r->token.empty()) return answer(c, 403, WAITING_TEXT);
    std::string line = r->body;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // One crossing: who it is, its rate and the command itself, on the service's thread.
    std::weak_ptr<Core> weak = shared_from_this();
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return answer(c, 503, "stopping", true);
    const bool posted = parts.mailbox->post([weak, r, line] {
        auto core = weak.lock();
        if (!core) return;
        int status = 204;
        std::string text;
        const Status admitted = core->parts.admit(r->token, r->name, r->host, false);
        if (admitted != Status::ADMITTED) {
            status = 403;
            text = WAITING_TEXT;
        } else if (!WebRules::pageCommand(line)) {
            status = 400;
            text = "not a command";
        } else if (!core->commandRate.allow(tokenKey(r->token), nowMs())) {
            status = 429;
            text = "too many commands";
        } else {
            core->parts.command(line);
        }
        if (admitted == Status::ADMITTED) core->noteAdmitted(r->host);
        std::lock_guard<std::mutex> l(core->mutex);
        r->status = status;
        r->answer = text;
        core->waiting.erase(r);
        core->resumeLocked(*r);
    });
    if (!posted) return answer(c, 503, "busy");
    r->posted = true;
    r->suspended = true;
    waiting.insert(r);
    MHD_suspend_connection(c);
    return MHD_YES;
}

ssize_t MhdWebServer::Core::readStream(const RequestPtr& r, char* buf, size_t max)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return MHD_CONTENT_READER_END_OF_STREAM;
    const long long now = nowMs();
    if (r->out.empty() && !r->ending) fillStreamLocked(r, now);
    if (!r->out.empty()) {
        const size_t n = std::min(max, r->out.size());
        std::memcpy(buf, r->out.data(), n);
        r->out.erase(0, n);
        r->lastWriteMs = now;
        return static_cast<ssize_t>(n);
    }
    if (r->ending) return MHD_CONTENT_READER_END_OF_STREAM;
    // Nothing now: out of the event loop until something is due (run() looks).
    long long wake = r->lastWriteMs + options.keepaliveSeconds * 1000LL;
    if (!r->admitted && !r->jobOut) wake = std::min(wake, r->checkAtMs);
    const long long due = r->pacer.untilDue(now);
    if (due >= 0) wake = std::min(wake, now + due);
    r->wakeAtMs = wake;
    r->suspended = true;
    MHD_suspend_connection(r->conn);
    return 0;
}

void MhdWebServer::Core::fillStreamLocked(const RequestPtr& r, long long now)
{
    std::string& out = r->out;
    // A lost stream is asked for again by the browser after this long.
    if (r->first) out += "retry: 1000\n\n";
    if (r->first) r->lastWriteMs = now;
    r->first = false;
    if (!r->admitted) {
        if (r->admission) {
            const Status status = *r->admission;
            r->admission.reset();
            if (status == Status::DENIED) {
                out += "event: refused\ndata: refused\n\n";
                r->ending = true;
                return;
            }
            if (status == Status::WAITING) {
                out += std::string("event: waiting\ndata: ") + WAITING_TEXT + "\n\n";
                r->checkAtMs = now + WAITING_RECHECK_MS;
                return;
            }
            // A slot only now: a browser nobody let in holds none.
            if (!r->slot && !takeSlotLocked(r->host)) {
                out += ": too many open pages\n\n";
                r->ending = true;
                return;
            }
            r->slot = true;
            r->admitted = true;
            out += "event: approved\ndata: approved\n\n";
        } else {
            // The stream's first ask may raise the owner's question; the later
            // ones, while it waits, only look.
            if (!r->jobOut && now >= r->checkAtMs) {
                postAdmission(r, !r->asked);
                r->asked = true;
            }
            return;
        }
    }
    WebState::Batch batch = parts.state->since(r->seq);
    if (batch.stopped) {
        r->ending = true;
        return;
    }
    r->seq = batch.seq;
    if (batch.whole) {
        out += "event: whole\ndata: \n\n";
        for (const WebState::Report& line : batch.lines) {
            out += "data: " + WebRules::reportToUtf8Line(line.text) + "\n\n";
            r->pacer.take(line.kind, now);
            r->pending[line.kind].clear();
        }
        return;
    }
    // Paced as a phone's pushes: of each kind the first at once, then at most
    // one an interval, with the value of that moment.
    for (const WebState::Report& line : batch.lines) {
        if (r->pacer.take(line.kind, now)) {
            out += "data: " + WebRules::reportToUtf8Line(line.text) + "\n\n";
            r->pending[line.kind].clear();
        } else {
            r->pending[line.kind] = line.text;
        }
    }
    const unsigned due = r->pacer.due(now);
    for (int k = 0; k < REPORT_KINDS; ++k) {
        if (!((due >> k) & 1u) || r->pending[k].empty()) continue;
        out += "data: " + WebRules::reportToUtf8Line(r->pending[k]) + "\n\n";
        r->pending[k].clear();
    }
    if (out.empty() && now - r->lastWriteMs >= options.keepaliveSeconds * 1000LL) out = ": still here\n\n";
}

void MhdWebServer::Core::postAdmission(const RequestPtr& r, bool ask)
{
    std::weak_ptr<Core> weak = shared_from_this();
    r->jobOut = parts.mailbox->post([weak, r, ask] {
        auto core = weak.lock();
        if (!core) return;
        const Status status = core->parts.admit(r->token, r->name, r->host, ask);
        if (status == Status::ADMITTED) core->noteAdmitted(r->host);
        std::lock_guard<std::mutex> lock(core->mutex);
        r->admission = status;
        r->jobOut = false;
        core->resumeLocked(*r);
    });
    // The service's thread is busy: asked again a little later.
    if (!r->jobOut) r->checkAtMs = nowMs() + WAITING_RECHECK_MS;
}

void MhdWebServer::Core::endStream(const RequestPtr& r)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (r->slot) dropSlotLocked(r->host);
    r->slot = false;
    r->conn = nullptr;
    streams.erase(r);
}

void MhdWebServer::Core::run()
{
    long long seen = -1;
    while (!stopping) {
        if (parts.state->stopped()) std::this_thread::sleep_for(TICK);
        else seen = parts.state->waitNewer(seen, TICK);
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) break;
        const long long now = nowMs();
        for (const RequestPtr& s : streams)
            if (s->suspended && ((s->admitted && seen > s->seq) || now >= s->wakeAtMs)) resumeLocked(*s);
        // A whole request within its time, however slowly its bytes come.
        for (Connection* c : open) {
            if (c->deadlineMs == 0 || now < c->deadlineMs) continue;
            c->deadlineMs = 0;
            if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
        }
    }
}

MhdWebServer::MhdWebServer(const WebOptions& options, const WebParts& parts)
    : m_core(std::make_shared<Core>(options, parts))
{}

MhdWebServer::~MhdWebServer() { stop(); }

uint16_t MhdWebServer::port() const { return m_core->port; }

const std::string& MhdWebServer::error() const { return m_core->error; }

bool MhdWebServer::start()
{
    Core& c = *m_core;
    if (!c.parts.mailbox || !c.parts.mailbox->ok() || !c.parts.state || !c.parts.page) {
        c.error = "no mailbox to the service's thread";
        return false;
    }
    // The page, and what makes it an app on a phone's home screen: its
    // manifest and the program's icons (the desktop's own files).
    static const std::pair<const char*, const char*> PAGE_FILES[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"remote.js", "text/javascript; charset=utf-8"},
        {"remote.css", "text/css; charset=utf-8"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"icon_48.png", "image/png"},
        {"icon_128.png", "image/png"},
        {"icon_256.png", "image/png"},
        {"icon.svg", "image/svg+xml"},
    };
    for (const auto& [name, type] : PAGE_FILES)
        if (!c.readPageFile(name, type)) return false;
    c.files["/"] = c.files["/index.html"];
    c.files["/favicon.ico"] = c.files["/icon_48.png"];  // asked for by browsers whatever the page says
    c.files["/skin.json"] = {"application/json", c.parts.page->json()};
    c.files["/words.js"] = {
        "text/javascript; charset=utf-8",
        "'use strict';\n// Written by the service from the phone's own tables.\nwindow.zimWords = " +
            c.parts.page->words() + ";\n"};

    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(c.options.port);
    sa.sin_addr.s_addr = htonl(c.options.bindAddress);
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    Core* core = &c;
    c.daemon = MHD_start_daemon(
        flags, c.options.port,
        [](void* cls, const sockaddr* addr, socklen_t) { return static_cast<Core*>(cls)->accept(addr); }, core,
        [](void* cls, MHD_Connection* conn, const char* url, const char* method, const char*, const char* data,
           size_t* size,
           void** context) { return static_cast<Core*>(cls)->access(conn, url, method, data, size, context); },
        core, MHD_OPTION_SOCK_ADDR, &sa, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(c.options.maxConnections + APPROVED_RESERVE), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        CONNECTION_MEMORY, MHD_OPTION_CONNECTION_TIMEOUT, IDLE_SECONDS, MHD_OPTION_NOTIFY_COMPLETED,
        static_cast<MHD_RequestCompletedCallback>(
            [](void* cls, MHD_Connection* conn, void** context, MHD_RequestTerminationCode) {
                static_cast<Core*>(cls)->completed(conn, context);
            }),
        core, MHD_OPTION_NOTIFY_CONNECTION,
        static_cast<MHD_NotifyConnectionCallback>(
            [](void* cls, MHD_Connection* conn, void** context, MHD_ConnectionNotificationCode code) {
                static_cast<Core*>(cls)->connection(conn, context, code);
            }),
        core, MHD_OPTION_URI_LOG_CALLBACK,
        static_cast<void* (*)(void*, const char*, MHD_Connection*)>(
            [](void* cls, const char*, MHD_Connection* conn) { return static_cast<Core*>(cls)->requestLine(conn); }),
        core, MHD_OPTION_END);
    const std::string host = ipText(c.options.bindAddress);
    if (!c.daemon) {
        c.error = "cannot listen on " + host + ":" + std::to_string(c.options.port) +
                  (c.options.port ? " (in use? --web-port N or --no-web)" : "");
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(c.daemon, MHD_DAEMON_INFO_BIND_PORT);
    c.port = info ? info->port : c.options.port;
    c.pump = std::thread([core] { core->run(); });
    return true;
}

void MhdWebServer::stop()
{
    Core& c = *m_core;
    if (!c.daemon) return;
    {
        // Everything suspended is let go, to end at once (the library stops
        // only when nothing is suspended).
        std::lock_guard<std::mutex> lock(c.mutex);
        c.stopping = true;
        for (const RequestPtr& s : c.streams) c.resumeLocked(*s);
        for (const RequestPtr& w : c.waiting) c.resumeLocked(*w);
    }
    if (c.pump.joinable()) c.pump.join();
    MHD_stop_daemon(c.daemon);
    c.daemon = nullptr;
}

std::vector<std::string> MhdWebServer::urls() const
{
    const Core& c = *m_core;
    std::vector<std::string> out;
    auto add = [&](uint32_t address) {
        out.push_back("http://" + ipText(address) + ":" + std::to_string(c.port) + "/");
    };
    if (c.options.bindAddress != 0) {
        add(c.options.bindAddress);
        return out;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            const uint32_t a = addressOf(i->ifa_addr);
            if ((a >> 24) != 127 && c.options.senders.allows(a)) add(a);
        }
        freeifaddrs(list);
    }
    if (out.empty()) add(0x7f000001u);
    return out;
}

}  // namespace zimsvc
