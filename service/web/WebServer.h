#pragma once
// The web remote's HTTP server: the page, the skin's images, a live stream of
// the player's state (Server-Sent Events) and the commands. It runs on
// threads of its own; everything that touches the player or the approvals is
// handed to the service's thread through the mailbox.
//
// Every request must come from an address the sender rules allow, at a
// bounded rate per host, and (when it carries an Origin, and always for a
// command) from the page itself. The stream and the commands need a browser
// the PC's owner let in, known by its token cookie.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/limits/SenderRules.h"
#include "service/web/BrowserApprovals.h"
#include "service/web/LoopMailbox.h"
#include "service/web/SkinPage.h"
#include "service/web/WebFeed.h"
#include "service/web/WebRules.h"
#include "service/web/WebState.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zimsvc {

struct WebOptions {
    uint32_t bindAddress = 0;  // 0: every interface
    uint16_t port = 6680;      // 0: any free port (tests)
    std::string pageDir;       // index.html, remote.js, remote.css, the manifest and icons
    SenderRules senders;
    double requestsPerSecond = 20;  // per host, after a burst of
    double requestBurst = 60;
    size_t maxStreams = 16;  // open state streams in all...
    size_t maxStreamsPerHost = 4;
    int keepaliveSeconds = 15;  // a comment line on a quiet stream
};

class WebServer {
public:
    // The page, the approvals and the feed are the caller's and outlive the server;
    // approvals and feed are used on the service's thread only (through the mailbox).
    WebServer(WebOptions options, const SkinPage& page, WebState& state, LoopMailbox& mailbox,
              BrowserApprovals& approvals, WebFeed& feed);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Reads the page files and starts listening; false with error() otherwise.
    bool start();
    void stop();
    uint16_t port() const { return m_port; }
    const std::string& error() const { return m_error; }
    // The addresses to open in a phone's browser, one per LAN interface.
    std::vector<std::string> urls() const;

    static constexpr const char* WAITING_TEXT = "waiting for approval on the PC";

private:
    bool readPageFile(const std::string& name, const std::string& type);
    bool screen(const httplib::Request& req, httplib::Response& res);
    BrowserApprovals::Status admission(const std::string& token, const httplib::Request& req);
    void servePage(const httplib::Request& req, httplib::Response& res);
    void serveStream(const httplib::Request& req, httplib::Response& res);
    void serveCommand(const httplib::Request& req, httplib::Response& res);
    bool takeStream(uint32_t host);
    void dropStream(uint32_t host);

    WebOptions m_options;
    const SkinPage& m_page;
    WebState& m_state;
    LoopMailbox& m_mailbox;
    BrowserApprovals& m_approvals;
    WebFeed& m_feed;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    uint16_t m_port = 0;
    std::string m_error;
    std::map<std::string, std::pair<std::string, std::string>> m_files;  // path: type, bytes

    std::mutex m_mutex;  // guards what follows
    RequestRate m_rate;
    std::map<uint32_t, size_t> m_streams;
    size_t m_streamCount = 0;
    std::atomic<bool> m_stopping{false};
};

}  // namespace zimsvc
