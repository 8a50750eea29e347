/*
 * Ties the skin, feed, server and mailbox together. start() builds them in order of dependence,
 * and once attached the loop calls runPending() when the mailbox descriptor signals.
 */
#include "service/web/WebRemote.h"

namespace zimsvc {

WebRemote::WebRemote(MediaService& service, BrowserApprovals& approvals) : m_service(service), m_approvals(approvals) {}

WebRemote::~WebRemote() { stop(); }

bool WebRemote::start(const Options& options)
{
    if (!m_page.load(options.skinFile, options.resDir, options.skinHelper)) {
        m_error = m_page.error();
        return false;
    }
    m_feed = std::make_unique<WebFeed>(m_service, m_state);
    m_server = std::make_unique<WebServer>(options.web, m_page, m_state, m_mailbox, m_approvals, *m_feed);
    if (!m_server->start()) {
        m_error = m_server->error();
        m_server.reset();
        m_feed.reset();
        return false;
    }
    return true;
}

void WebRemote::attach(ServiceLoop& loop)
{
    loop.watch(m_mailbox.fd(), [this] { return runPending(); });
}

std::vector<Outgoing> WebRemote::runPending()
{
    m_mailbox.runPending();
    // Taken after the jobs ran, so what their commands produced goes out in the same pass. Without
    // a feed there is nothing to send.
    return m_feed ? m_feed->takeOutbox() : std::vector<Outgoing>{};
}

void WebRemote::stop()
{
    // The server was given a reference to the feed, so it is stopped and destroyed first.
    if (m_server) m_server->stop();
    m_server.reset();
    m_feed.reset();
}

}  // namespace zimsvc
