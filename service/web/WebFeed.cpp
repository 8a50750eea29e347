/*
 * Mirrors the service's reports into the page's state through an observer, and collects what page
 * commands produce in an outbox. The constructor publishes everything once, so the state is filled
 * before the first report arrives.
 */
#include "service/web/WebFeed.h"

#include "service/Protocol.h"

namespace zimsvc {

WebFeed::WebFeed(MediaService& service, WebState& state) : m_service(service), m_state(state)
{
    m_service.setReportObserver([this](const std::string& report) { onReport(report); });
    publishWhole();
}

// The observer captures `this`, so it must be removed before the feed goes away.
WebFeed::~WebFeed() { m_service.setReportObserver(nullptr); }

void WebFeed::publishWhole()
{
    const Player& p = m_service.player();
    for (const std::string& r :
         {reportApp(p.appName()), reportTitle(p), reportPosition(p), reportVolume(p), reportSpeed(p), reportShuffle(p),
          reportRepeat(p), reportTrack(p), reportShortlist(p, SHORTLIST)})
        m_state.publish(r);
}

void WebFeed::onReport(const std::string& report)
{
    std::string word, arg;
    splitCommand(report, word, arg);
    // A phone answers these by asking; the page is answered at once.
    if (word == "media.app") {
        // The whole state includes the app name, so the report itself need not be published as
        // well.
        publishWhole();
        return;
    }
    m_state.publish(report);
    if (word == "media.track") m_state.publish(reportShortlist(m_service.player(), SHORTLIST));
}

void WebFeed::command(const std::string& line)
{
    for (Outgoing& o : m_service.onLocalCommand(line)) m_outbox.push_back(std::move(o));
}

std::vector<Outgoing> WebFeed::takeOutbox()
{
    std::vector<Outgoing> out;
    // Swapping empties the outbox, so each message is handed out once.
    out.swap(m_outbox);
    return out;
}

}  // namespace zimsvc
