/*
 * Counts bytes in and out over a window that restarts with the first call after it expires.
 */
#include "service/ReplyBudget.h"

namespace zimsvc {

void ReplyBudget::roll(long long nowMs)
{
    // A clock that went backwards also starts a new window.
    if (nowMs - m_windowStart < WINDOW_MS && nowMs >= m_windowStart) return;
    m_windowStart = nowMs;
    m_in = 0;
    m_out = 0;
}

void ReplyBudget::received(size_t bytes, long long nowMs)
{
    roll(nowMs);
    m_in += bytes;
}

bool ReplyBudget::spend(size_t bytes, long long nowMs)
{
    roll(nowMs);
    const size_t allowed = m_in > FLOOR_BYTES ? m_in : FLOOR_BYTES;
    // With 700 bytes in and 600 out, 100 more pass and 101 do not.
    if (m_out + bytes > allowed) return false;
    m_out += bytes;
    return true;
}

}  // namespace zimsvc
