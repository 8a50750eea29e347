/*
 * Relays the service's reports into the page's state, publishing the whole state again where one
 * report is not enough, and keeps what page commands produce until `takeOutbox` is called.
 */
#include "service/web/WebFeed.h"

namespace zimsvc {

WebFeed::WebFeed(MediaService& service, WebState& state) : m_service(service), m_state(state)
{
    m_service.setReportObserver([this](ReportKind kind, const std::string& text) { onReport(kind, text); });
    publishWhole();
}

// The observer holds `this`, so it must be gone before the object is.
WebFeed::~WebFeed() { m_service.setReportObserver(nullptr); }

void WebFeed::publishWhole()
{
    for (ReportKind kind : WHOLE_STATE) m_state.publish(kind, m_service.report(kind, SHORTLIST));
}

void WebFeed::onReport(ReportKind kind, const std::string& text)
{
    // A phone answers these by asking; the page is answered at once.
    if (kind == REPORT_APP) {
        publishWhole();
        return;
    }
    m_state.publish(kind, text);
    if (kind == REPORT_TRACK) m_state.publish(REPORT_SHORTLIST, m_service.report(REPORT_SHORTLIST, SHORTLIST));
}

void WebFeed::command(const std::string& line)
{
    for (Outgoing& o : m_service.onLocalCommand(line)) m_outbox.push_back(std::move(o));
}

std::vector<Outgoing> WebFeed::takeOutbox()
{
    // The swap empties the outbox, so each message is handed out once.
    std::vector<Outgoing> out;
    out.swap(m_outbox);
    return out;
}

}  // namespace zimsvc
