/*
 * Serves the page, its skin, a stream of reports and a command entry over HTTP with httplib.
 * `start` reads the files, sets the routes, binds the port and then listens on a thread of its
 * own, while handlers run on pool threads. `screen` sees a request before its route does. The
 * handlers read `m_files` without a lock and share the rate and stream counts under `m_mutex`.
 * Work on approvals and the feed goes through the mailbox to the service's thread, and the streams
 * wait on `m_state` for news.
 */
#include "service/web/WebServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "service/MediaService.h"

namespace zimsvc {

namespace {

using Status = BrowserApprovals::Status;

// Threads: every open stream holds one, so there are more than streams.
constexpr size_t THREADS = 24;
constexpr auto LOOP_LIMIT = std::chrono::milliseconds(2000);
// How often a waiting page's approval is asked again.
constexpr auto WAITING_RECHECK = std::chrono::milliseconds(1000);

long long nowMs()
{
    using namespace std::chrono;
    // The steady clock keeps the rate limit right when the PC's time is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool addressOf(const std::string& text, uint32_t& address)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

void refuse(httplib::Response& res, int status, const std::string& why)
{
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// A browser's own description for the owner's question, from its User-Agent.
std::string browserName(const httplib::Request& req)
{
    std::string agent = req.get_header_value("User-Agent");
    // The order of the list matters: Android browsers also name Linux, and iPhones and iPads also
    // say "Mac OS", so the narrower names are tried first.
    std::string name = "web browser";
    for (const char* os : {"Android", "iPhone", "iPad", "Linux", "Windows", "Mac OS"})
        if (agent.find(os) != std::string::npos) return name + " (" + os + ")";
    return name;
}

}  // namespace

// `m_rate` is built from `m_options`, as the parameter has been moved from by then; `m_options`
// must therefore stay declared before `m_rate`.
WebServer::WebServer(WebOptions options, const SkinPage& page, WebState& state, LoopMailbox& mailbox,
                     BrowserApprovals& approvals, WebFeed& feed)
    : m_options(std::move(options)), m_page(page), m_state(state), m_mailbox(mailbox), m_approvals(approvals),
      m_feed(feed), m_rate(m_options.requestsPerSecond, m_options.requestBurst)
{}

WebServer::~WebServer() { stop(); }

// The file is read once and served from memory, so a change on disk shows only after the next
// start. An empty file counts as unreadable.
bool WebServer::readPageFile(const std::string& name, const std::string& type)
{
    std::ifstream in(m_options.pageDir + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || bytes.str().empty()) {
        m_error = "cannot read the page file " + m_options.pageDir + "/" + name;
        return false;
    }
    m_files["/" + name] = {type, bytes.str()};
    return true;
}

bool WebServer::start()
{
    if (!m_mailbox.ok()) {
        m_error = "no mailbox to the service's thread";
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
        if (!readPageFile(name, type)) return false;
    // `m_files` must be complete before the listening thread starts, because `servePage` reads it
    // without a lock.
    m_files["/"] = m_files["/index.html"];
    m_files["/favicon.ico"] = m_files["/icon_48.png"];  // asked for by browsers whatever the page says
    m_files["/skin.json"] = {"application/json", m_page.json()};

    m_server = std::make_unique<httplib::Server>();
    httplib::Server& s = *m_server;
    s.new_task_queue = [] { return new httplib::ThreadPool(THREADS); };
    // A longer body is turned away by the library, before `serveCommand` gets to apply its own
    // smaller limit to the line.
    s.set_payload_max_length(WebRules::MAX_BODY);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_timeout(5);
    s.set_keep_alive_max_count(1000);  // a slider drag is many requests on one connection
    // Handled ends the request with the refusal `screen` has filled in; Unhandled lets the routes
    // be tried.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return screen(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
    });
    s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        // Not in another site's frame, nothing loaded from elsewhere.
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self'; frame-ancestors 'none'; base-uri 'none'");
        res.set_header("Referrer-Policy", "no-referrer");
    });
    s.Get("/events", [this](const httplib::Request& req, httplib::Response& res) { serveStream(req, res); });
    s.Post("/command", [this](const httplib::Request& req, httplib::Response& res) { serveCommand(req, res); });
    // This pattern matches "/events" too, and routes are tried in the order they were added, so it
    // has to come last.
    s.Get(R"(/[A-Za-z0-9_./]*)", [this](const httplib::Request& req, httplib::Response& res) { servePage(req, res); });

    const std::string host = WebRules::addressText(m_options.bindAddress);
    // With port 0 the system picks a free one, and `m_port` keeps the real number for `urls`.
    if (m_options.port == 0) {
        int port = s.bind_to_any_port(host);
        if (port <= 0) {
            m_error = "cannot listen on " + host;
            return false;
        }
        m_port = static_cast<uint16_t>(port);
    } else {
        if (!s.bind_to_port(host, m_options.port)) {
            m_error = "cannot listen on " + host + ":" + std::to_string(m_options.port) +
                      " (in use? --web-port N or --no-web)";
            return false;
        }
        m_port = m_options.port;
    }
    // The port is bound by now, so a port in use was reported to the caller above instead of being
    // lost on this thread.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

void WebServer::stop()
{
    if (!m_server) return;
    // Order matters: the flag and the stopped state make open streams give up their pool threads,
    // and only then can the join end, as the listener waits for its pool. A second call finds no
    // server and returns.
    m_stopping = true;
    m_state.stop();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
}

std::vector<std::string> WebServer::urls() const
{
    std::vector<std::string> out;
    auto add = [&](uint32_t address) {
        out.push_back("http://" + WebRules::addressText(address) + ":" + std::to_string(m_port) + "/");
    };
    // 0 means all interfaces, which are listed below; any other address is the only one served.
    if (m_options.bindAddress != 0) {
        add(m_options.bindAddress);
        return out;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            // Only addresses another device can use are listed: loopback is left out, and so is an
            // address outside the allowed senders. If none remains, the loopback address is given.
            if ((a >> 24) != 127 && m_options.senders.allows(a)) add(a);
        }
        freeifaddrs(list);
    }
    if (out.empty()) add(0x7f000001u);
    return out;
}

bool WebServer::screen(const httplib::Request& req, httplib::Response& res)
{
    uint32_t host = 0;
    if (!addressOf(req.remote_addr, host) || !m_options.senders.allows(host)) {
        refuse(res, 403, "not from this network (see --allow)");
        return false;
    }
    {
        // Requests run on several pool threads at once, and the limiter's counts are shared
        // between them.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_rate.allow(host, nowMs())) {
            refuse(res, 429, "too many requests");
            return false;
        }
    }
    // Another site's page the phone has open may send requests here, but its
    // requests name that site as their origin.
    const bool changes = req.method != "GET" && req.method != "HEAD";
    if ((changes || req.has_header("Origin")) &&
        !WebRules::sameOrigin(req.get_header_value("Origin"), req.get_header_value("Host"))) {
        refuse(res, 403, "not from this page");
        return false;
    }
    return true;
}

Status WebServer::admission(const std::string& token, const httplib::Request& req)
{
    uint32_t host = 0;
    if (token.empty() || !addressOf(req.remote_addr, host)) return Status::DENIED;
    const std::string name = browserName(req);
    // Asks with `ask` false, so a command does not raise the owner's question.
    std::optional<Status> status = m_mailbox.call<Status>(
        [this, token, name, host] { return m_approvals.admit(token, name, host, false); }, LOOP_LIMIT);
    // No answer within the limit counts as WAITING, so the command is refused and not let through.
    return status.value_or(Status::WAITING);
}

void WebServer::servePage(const httplib::Request& req, httplib::Response& res)
{
    // Image URLs are kept without the leading slash: "/img/3.png" is looked up as "img/3.png".
    if (const SkinPage::Image* image = m_page.image(req.path.substr(1))) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(image->bytes, image->type.c_str());
        return;
    }
    auto file = m_files.find(req.path);
    if (file == m_files.end()) {
        refuse(res, 404, "not here");
        return;
    }
    // The browser may keep these files but has to ask again before using them, unlike the images,
    // which it may reuse for an hour.
    res.set_header("Cache-Control", "no-cache");
    res.set_content(file->second.second, file->second.first.c_str());
    if (req.path != "/" && req.path != "/index.html") return;
    // The page itself: a browser without a token gets one, and asks to be let in
    // at once, so the owner's question is up while the page loads.
    std::string token = WebRules::tokenFrom(req.get_header_value("Cookie"));
    if (token.empty()) {
        token = WebRules::newToken();
        // Without random bits the page is still served, but with no cookie and no question to the
        // owner.
        if (token.empty()) return;
        res.set_header("Set-Cookie", WebRules::setCookie(token));
    }
    uint32_t host = 0;
    if (!addressOf(req.remote_addr, host)) return;
    const std::string name = browserName(req);
    // The answer is not used here; the page's stream asks for itself and learns the status.
    m_mailbox.post([this, token, name, host] { m_approvals.admit(token, name, host, true); });
}

bool WebServer::takeStream(uint32_t host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both limits are checked and both counts raised under one lock, so two requests cannot take
    // the same last place. Each success needs exactly one `dropStream`.
    if (m_streamCount >= m_options.maxStreams || m_streams[host] >= m_options.maxStreamsPerHost) return false;
    ++m_streams[host];
    ++m_streamCount;
    return true;
}

void WebServer::dropStream(uint32_t host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An address's entry goes with its last stream.
    if (--m_streams[host] == 0) m_streams.erase(host);
    --m_streamCount;
}

void WebServer::serveStream(const httplib::Request& req, httplib::Response& res)
{
    uint32_t host = 0;
    addressOf(req.remote_addr, host);
    const std::string token = WebRules::tokenFrom(req.get_header_value("Cookie"));
    if (token.empty()) {
        refuse(res, 403, "no token: open the page first");
        return;
    }
    // Taken after the token check, since only the provider's release callback below gives the
    // place back. A return added between here and there would lose it for good.
    if (!takeStream(host)) {
        refuse(res, 503, "too many open pages");
        return;
    }
    res.set_header("Cache-Control", "no-cache");
    struct Stream {
        long long seq = -1;
        bool admitted = false;
        bool first = true;
        bool asked = false;
    };
    // Shared, because the library calls the provider again and again after this method has
    // returned.
    auto stream = std::make_shared<Stream>();
    const std::string name = browserName(req);
    // Each call is one round: it writes what is new and returns true to be called again, or false
    // to end the stream.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, token, name, host](size_t, httplib::DataSink& sink) {
            if (m_stopping) return false;
            std::string out;
            // A lost stream is asked for again by the browser after this long.
            if (stream->first) out += "retry: 1000\n\n";
            stream->first = false;
            if (!stream->admitted) {
                // The stream's first ask may raise the owner's question; the later
                // ones, while it waits, only look.
                const bool ask = !stream->asked;
                // Set before the answer is known, so a first ask that times out is not repeated as
                // a question.
                stream->asked = true;
                std::optional<Status> status = m_mailbox.call<Status>(
                    [this, token, name, host, ask] { return m_approvals.admit(token, name, host, ask); }, LOOP_LIMIT);
                // An empty status equals neither DENIED nor ADMITTED, so a slow service thread
                // makes the page wait and does not refuse it.
                if (status == Status::DENIED) {
                    out += "event: refused\ndata: refused\n\n";
                    sink.write(out.data(), out.size());
                    return false;
                }
                if (status != Status::ADMITTED) {
                    out += std::string("event: waiting\ndata: ") + WAITING_TEXT + "\n\n";
                    if (!sink.write(out.data(), out.size())) return false;
                    // The pool thread is held during this sleep, so `stop` may have to wait it
                    // out.
                    std::this_thread::sleep_for(WAITING_RECHECK);
                    return !m_stopping.load();
                }
                // Remembered for the life of the stream: later rounds go straight to the state.
                stream->admitted = true;
                out += "event: approved\ndata: approved\n\n";
            }
            WebState::Batch batch = m_state.waitAfter(stream->seq, std::chrono::seconds(m_options.keepaliveSeconds));
            if (batch.stopped) return false;
            // Read before `seq` is overwritten: it is -1 only until the first batch, so the page
            // is told once that a whole state follows.
            const bool whole = stream->seq < 0;
            stream->seq = batch.seq;
            // The empty data line is needed, as browsers drop an event that has none.
            if (whole) out += "event: whole\ndata: \n\n";
            for (const std::string& line : batch.lines) out += "data: " + WebRules::reportToUtf8Line(line) + "\n\n";
            // A line that starts with a colon is a comment browsers ignore. Writing it after a
            // quiet wait also shows whether the connection still stands.
            if (out.empty()) out = ": still here\n\n";
            return sink.write(out.data(), out.size());
        },
        [this, host](bool) { dropStream(host); });
}

void WebServer::serveCommand(const httplib::Request& req, httplib::Response& res)
{
    const std::string token = WebRules::tokenFrom(req.get_header_value("Cookie"));
    if (admission(token, req) != Status::ADMITTED) {
        refuse(res, 403, WAITING_TEXT);
        return;
    }
    // `pageCommand` refuses control characters, so line ends a sender added are taken off first.
    std::string line = req.body;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!WebRules::pageCommand(line)) {
        refuse(res, 400, "not a command");
        return;
    }
    if (!m_mailbox.post([this, line] { m_feed.command(line); })) {
        refuse(res, 503, "busy");
        return;
    }
    // 204 says the command was queued for the service's thread, not that it has been carried out.
    res.status = 204;
}

}  // namespace zimsvc
