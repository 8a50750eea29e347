#pragma once
// On the service's thread, between the media service and the web page: every
// report the phones get goes into the page's state, and what a phone would
// ask for next (the whole state after a new player, the playlist window after
// a new track) is added the way the service would answer it. Commands from the
// page run here too; what they make the service send to phones waits in the
// outbox until the loop sends it.

#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/web/WebState.h"

namespace zimsvc {

class WebFeed {
public:
    // The playlist window a phone asks for.
    static constexpr int SHORTLIST = MediaWords::SHORTLIST_ROWS;

    WebFeed(MediaService& service, WebState& state);
    ~WebFeed();
    WebFeed(const WebFeed&) = delete;
    WebFeed& operator=(const WebFeed&) = delete;

    // A command line from the page (the caller checked who sent it).
    void command(const std::string& line);
    // What the service has to send to phones since the last call.
    std::vector<Outgoing> takeOutbox();

private:
    void onReport(ReportKind kind, const std::string& text);
    void publishWhole();

    MediaService& m_service;
    WebState& m_state;
    std::vector<Outgoing> m_outbox;
};

}  // namespace zimsvc
