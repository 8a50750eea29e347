#include "remote/SessionRepair.h"

#include <algorithm>

void SessionRepair::opened(long long now)
{
    *this = SessionRepair();
    m_open = true;
    m_lastInit = m_lastHeard = m_lastSent = now;
    m_initsLeft = INIT_RETRIES;
}

void SessionRepair::forget()
{
    m_appKnown = m_titleKnown = false;
    m_track = m_titleTrack = m_repairedTrack = 0;
    m_titleAt = -1;
    m_retryWait = RETRY_MS;
}

void SessionRepair::heard(long long now)
{
    m_lastHeard = now;
    m_heardSinceAsked = true;
    m_firstProbe = m_lastProbe = -1;
}

void SessionRepair::titleReported(long long now)
{
    m_titleKnown = true;
    m_titleTrack = m_track;
    m_titleAt = now;
}

void SessionRepair::trackReported(int track, long long now)
{
    if (track == m_track) return;
    m_track = track;
    m_trackAt = now;
    // The service sends the title beside the track number of a change, in
    // either order.
    if (m_titleAt >= 0 && now - m_titleAt < TITLE_PAIR_MS) m_titleTrack = track;
}

void SessionRepair::completeAsked(long long now)
{
    m_lastComplete = now;
    m_heardSinceAsked = false;
}

int SessionRepair::due(long long now)
{
    if (!m_open) return NEED_NOTHING;
    int need = NEED_NOTHING;

    // No player name: "media.init" again, a few times at once, then, while
    // reports show the session works, less often each time.
    if (!m_appKnown) {
        const bool early = m_initsLeft > 0 && now - m_lastInit >= INIT_RETRY_MS;
        const bool later = m_initsLeft == 0 && m_heardSinceAsked && now - m_lastInit >= m_retryWait;
        if (early || later) {
            need |= NEED_INIT;
            if (early) --m_initsLeft;
            else m_retryWait = std::min(m_retryWait * 2, RETRY_MAX_MS);
            m_lastInit = now;
            m_heardSinceAsked = false;
        }
    }
    // The player is known but the title is not, while reports arrive: the
    // whole state again, less often each time it stays missing.
    // The first repeat goes out even when nothing was heard: it may be
    // the request that was lost.
    const bool worthAsking = m_heardSinceAsked || m_retryWait == RETRY_MS;
    if (m_appKnown && !m_titleKnown && worthAsking && m_lastComplete >= 0 && now - m_lastComplete >= m_retryWait) {
        need |= NEED_COMPLETE;
        m_retryWait = std::min(m_retryWait * 2, RETRY_MAX_MS);
    }
    if (m_appKnown && m_titleKnown) m_retryWait = RETRY_MS;

    // The title shown belongs to another track than the one reported: its own
    // title was lost. Asked once per track, and again, less often each time,
    // only while the answer's title does not arrive.
    if (m_titleKnown && m_track != 0 && m_track != m_titleTrack && now - m_trackAt >= TITLE_PAIR_MS) {
        const bool again = m_track == m_repairedTrack;
        if (!again || now - m_trackRepairAt >= m_trackRepairWait) {
            need |= NEED_COMPLETE;
            m_trackRepairWait = again ? std::min(m_trackRepairWait * 2, RETRY_MAX_MS) : RETRY_MS;
            m_repairedTrack = m_track;
            m_trackRepairAt = now;
        }
    }
    if (need & NEED_COMPLETE) completeAsked(now);

    if (now - m_lastHeard >= SILENCE_MS) {
        if (m_firstProbe >= 0 && now - m_firstProbe >= PROBE_WAIT_MS) {
            need |= NEED_LOST;
            m_open = false;
        } else if (m_lastProbe < 0 || now - m_lastProbe >= PROBE_RETRY_MS) {
            need |= NEED_PROBE;
            if (m_firstProbe < 0) m_firstProbe = now;
            m_lastProbe = now;
        }
    }
    if (need == NEED_NOTHING && now - m_lastSent >= KEEPALIVE_MS) {
        need |= NEED_KEEPALIVE;
        m_lastSent = now;
    }
    return need;
}
