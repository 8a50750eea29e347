#pragma once
// Coalesces the reports pushed to one phone: of each kind at most one per
// interval goes out. The first after a quiet interval goes at once (a tap is
// answered without delay); later ones wait for the interval's end and then go
// once, with the value of that moment. So a flood of commands, or a player
// that changes its volume a thousand times a second, costs each phone a few
// datagrams a second.

#include <iterator>
#include <span>

#include "protocol/MediaWords.h"

namespace zimsvc {

// The kinds are the vocabulary's (one per paced report word).
using MediaWords::REPORT_APP;
using MediaWords::REPORT_KINDS;
using MediaWords::REPORT_POSITION;
using MediaWords::REPORT_REPEAT;
using MediaWords::REPORT_SHORTLIST;
using MediaWords::REPORT_SHUFFLE;
using MediaWords::REPORT_SPEED;
using MediaWords::REPORT_TITLE;
using MediaWords::REPORT_TRACK;
using MediaWords::REPORT_VOLUME;
using MediaWords::ReportKind;

// The whole state in the order a new phone gets it: the player's name
// ("media.init"), the complete state ("media.get_complete"), the playlist
// window ("media.get_shortlist"). A new web page gets it in the same order.
constexpr ReportKind WHOLE_STATE[] = {REPORT_APP,     REPORT_TITLE,  REPORT_POSITION, REPORT_VOLUME,   REPORT_SPEED,
                                      REPORT_SHUFFLE, REPORT_REPEAT, REPORT_TRACK,    REPORT_SHORTLIST};
// The answer to "media.get_complete": the whole state but its first and last.
constexpr std::span<const ReportKind> COMPLETE_STATE{WHOLE_STATE + 1, std::size(WHOLE_STATE) - 2};

class PushPacer {
public:
    static constexpr long long INTERVAL_MS = 250;
    // The remote asks for the playlist window at most once a second itself.
    static constexpr long long SHORTLIST_INTERVAL_MS = 1000;

    // True when a report of this kind may go now; it then counts as sent.
    // Otherwise it waits, and due() names it once its interval is over.
    bool take(ReportKind kind, long long nowMs);
    // The waiting kinds whose interval is over, as a bit mask (1 << kind);
    // they count as sent.
    unsigned due(long long nowMs);
    // How long ago this kind was last sent; very long when never.
    long long sinceSent(ReportKind kind, long long nowMs) const;
    bool waiting(ReportKind kind) const { return (m_waiting >> kind) & 1u; }
    // How long until the first waiting kind is due; -1 when none waits.
    long long untilDue(long long nowMs) const;

private:
    static long long interval(ReportKind kind);

    long long m_sentAt[REPORT_KINDS] = {};
    unsigned m_sent = 0;  // kinds sent at least once
    unsigned m_waiting = 0;
};

}  // namespace zimsvc
