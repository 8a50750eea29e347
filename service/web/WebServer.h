#pragma once
// The web remote's HTTP server: the page, the skin's images, a live stream of
// the player's state (Server-Sent Events) and the commands. It lives in a
// module of its own (zim-media-service-web.so, see WebServerLoader), so a
// service without the web remote maps no HTTP or TLS library; it runs on
// threads of its own and hands everything that touches the player or the
// approvals to the service's thread through the mailbox.
//
// Built for a hostile LAN: only addresses the sender rules allow, only the
// PC's own names in Host (no DNS rebinding) and the page's own Origin; bounded
// headers, a deadline for each whole request, a bounded number of connections
// per address and in all; the stream and the commands only for a browser the
// PC's owner let in, known by its token cookie.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/base/ModuleLoader.h"

#include "service/limits/SenderRules.h"
#include "service/web/BrowserApprovals.h"
#include "service/web/LoopMailbox.h"
#include "service/web/SkinPage.h"
#include "service/web/WebState.h"

namespace zimsvc {

struct WebOptions {
    uint32_t bindAddress = 0;  // 0: every interface
    uint16_t port = 6680;      // 0: any free port (tests)
    std::string pageDir;       // index.html, remote.js, remote.css, the manifest and icons
    SenderRules senders;
    std::vector<std::string> hostNames;  // names besides the PC's own addresses (--web-host)
    long long requestsPerSecond = 20;    // per host, after a burst of
    long long requestBurst = 60;
    size_t maxStreams = 16;  // open state streams of approved browsers in all...
    size_t maxStreamsPerHost = 4;
    int keepaliveSeconds = 15;   // a comment line on a quiet stream
    size_t maxConnections = 64;  // strangers' connections in all; approved browsers' addresses have a few more
    size_t maxConnectionsPerHost = 8;
    int requestSeconds = 5;  // a whole request, from its first byte
};

// What the server needs of the rest of the service. The page, the state and
// the mailbox outlive the server; `admit` and `command` run on the service's
// thread only (the server posts them through the mailbox).
struct WebParts {
    const SkinPage* page = nullptr;
    WebState* state = nullptr;
    LoopMailbox* mailbox = nullptr;
    std::function<BrowserApprovals::Status(const std::string& token, const std::string& name, uint32_t host, bool ask)>
        admit;
    std::function<void(const std::string& line)> command;
};

class WebServer {
public:
    virtual ~WebServer() = default;
    // Reads the page files and starts listening; false with error() otherwise.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual uint16_t port() const = 0;
    virtual const std::string& error() const = 0;
    // The addresses to open in a phone's browser, one per LAN interface.
    virtual std::vector<std::string> urls() const = 0;

    static constexpr const char* WAITING_TEXT = "waiting for approval on the PC";
};

// Bumped whenever WebServer, WebOptions, WebParts or what they name changes shape.
constexpr int WEB_SERVER_ABI = 1;

struct WebServerModule {
    ModuleStamp stamp;  // WEB_SERVER_ABI and the version (see ModuleLoader)
    // Owned by the caller; never null.
    WebServer* (*create)(const WebOptions& options, const WebParts& parts);
};

}  // namespace zimsvc

// The module's one entry, looked up by this name.
#define ZIM_WEB_SERVER_ENTRY "zimWebServer"
// It hands out the table by its stamp, the one type every module entry has.
extern "C" const zimsvc::ModuleStamp* zimWebServer();
