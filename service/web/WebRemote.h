#pragma once
// The web remote as the service runs it: the skin read for the page, the
// page's state fed from the service, the mailbox to the service's thread and
// the HTTP server, put together and hooked into the service loop.

#include <memory>
#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/ServiceLoop.h"
#include "service/web/BrowserApprovals.h"
#include "service/web/LoopMailbox.h"
#include "service/web/SkinPage.h"
#include "service/web/WebFeed.h"
#include "service/web/WebServer.h"
#include "service/web/WebState.h"

namespace zimsvc {

class WebRemote {
public:
    struct Options {
        WebOptions web;
        std::string skinFile;  // the remote's skin.txt
        std::string resDir;    // what the skin's /Res paths mean
        std::string skinHelper = SkinPage::defaultHelper();
    };

    WebRemote(MediaService& service, BrowserApprovals& approvals);
    ~WebRemote();

    // Reads the skin and the page and starts the server; false with error().
    bool start(const Options& options);
    // The loop runs the server's requests for the service on its own thread.
    void attach(ServiceLoop& loop);
    void stop();

    std::vector<std::string> urls() const { return m_server ? m_server->urls() : std::vector<std::string>{}; }
    uint16_t port() const { return m_server ? m_server->port() : 0; }
    const std::string& error() const { return m_error; }
    // The service's thread: runs what the server handed over; returns what goes to phones.
    std::vector<Outgoing> runPending();
    int mailboxFd() const { return m_mailbox.fd(); }

private:
    MediaService& m_service;
    BrowserApprovals& m_approvals;
    SkinPage m_page;
    WebState m_state;
    LoopMailbox m_mailbox;
    std::unique_ptr<WebFeed> m_feed;
    std::unique_ptr<WebServer> m_server;
    std::string m_error;
};

}  // namespace zimsvc
