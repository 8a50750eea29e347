/*
 * Folds triggers inside the interval into one pending flag: at 1000 ms, triggers at 0, 300 and 600
 * send at 0 and 1000.
 */
#include "remote/RequestPacer.h"

bool RequestPacer::trigger(long long now)
{
    if (!quiet(now)) {
        m_pending = true;
        return false;
    }
    m_lastSent = now;
    m_sent = true;
    m_pending = false;
    return true;
}

bool RequestPacer::due(long long now)
{
    if (!m_pending || !quiet(now)) return false;
    m_pending = false;
    m_lastSent = now;
    return true;
}

void RequestPacer::reset()
{
    m_sent = false;
    m_pending = false;
}
