/*
 * Keeps, per kind of report, the time of the last one sent and a waiting bit, which take() sets
 * when it refuses and due() clears when the interval has passed.
 */
#include "service/limits/PushPacer.h"

namespace zimsvc {

long long PushPacer::interval(ReportKind kind)
{
    return kind == REPORT_SHORTLIST ? SHORTLIST_INTERVAL_MS : INTERVAL_MS;
}

long long PushPacer::sinceSent(ReportKind kind, long long nowMs) const
{
    // Far longer than either interval, so the first report of a kind goes at once, whatever the
    // clock says.
    if (!((m_sent >> kind) & 1u)) return 1LL << 40;
    return nowMs - m_sentAt[kind];
}

bool PushPacer::take(ReportKind kind, long long nowMs)
{
    if (sinceSent(kind, nowMs) < interval(kind)) {
        m_waiting |= 1u << kind;
        return false;
    }
    m_sentAt[kind] = nowMs;
    m_sent |= 1u << kind;
    m_waiting &= ~(1u << kind);
    return true;
}

unsigned PushPacer::due(long long nowMs)
{
    unsigned out = 0;
    for (int k = 0; k < REPORT_KINDS; ++k) {
        const auto kind = static_cast<ReportKind>(k);
        if (!waiting(kind) || sinceSent(kind, nowMs) < interval(kind)) continue;
        m_sentAt[k] = nowMs;
        m_sent |= 1u << k;
        m_waiting &= ~(1u << k);
        out |= 1u << k;
    }
    return out;
}

long long PushPacer::untilDue(long long nowMs) const
{
    long long soonest = -1;
    for (int k = 0; k < REPORT_KINDS; ++k) {
        const auto kind = static_cast<ReportKind>(k);
        if (!waiting(kind)) continue;
        const long long left = interval(kind) - sinceSent(kind, nowMs);
        // An overdue kind gives 0, not a negative number, which would read as nothing waiting.
        const long long wait = left > 0 ? left : 0;
        if (soonest < 0 || wait < soonest) soonest = wait;
    }
    return soonest;
}

}  // namespace zimsvc
