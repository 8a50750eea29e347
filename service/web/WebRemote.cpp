/*
 * Builds the web remote in order: skin, server module, feed, server; a server that fails to start
 * is dropped together with the feed. The server reaches approvals and feed through the two
 * callbacks in `parts`, and `runPending` runs the mailbox's jobs before it collects what they left
 * for the phones.
 */
#include "service/web/WebRemote.h"

#include "service/web/WebServerLoader.h"

namespace zimsvc {

WebRemote::WebRemote(MediaService& service, BrowserApprovals& approvals) : m_service(service), m_approvals(approvals) {}

WebRemote::~WebRemote() { stop(); }

bool WebRemote::start(const Options& options)
{
    if (!m_page.load(options.skinFile, options.resDir, options.skinHelper)) {
        m_error = m_page.error();
        return false;
    }
    std::string why;
    const WebServerModule* module = WebServerLoader::module(why);
    if (!module) {
        m_error = why;
        return false;
    }
    m_feed = std::make_unique<WebFeed>(m_service, m_state);
    WebParts parts;
    parts.page = &m_page;
    parts.state = &m_state;
    parts.mailbox = &m_mailbox;
    parts.admit = [this](const std::string& token, const std::string& name, uint32_t host, bool ask) {
        return m_approvals.admit(token, name, host, ask);
    };
    parts.command = [this](const std::string& line) {
        // There is no feed after `stop`, so a command run then is dropped.
        if (m_feed) m_feed->command(line);
    };
    m_server.reset(module->create(options.web, parts));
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
    return m_feed ? m_feed->takeOutbox() : std::vector<Outgoing>{};
}

void WebRemote::stop()
{
    // The server stops while the feed still exists, since its command callback uses it.
    if (m_server) m_server->stop();
    m_server.reset();
    m_feed.reset();
}

}  // namespace zimsvc
