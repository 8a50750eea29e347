#include "service/ReplyLimiter.h"

namespace zimsvc {

bool ReplyLimiter::allow(uint32_t host, long long nowMs)
{
    Sent* stale = nullptr;
    for (Sent& s : m_sent) {
        const bool old = nowMs - s.atMs >= kIntervalMs;
        if (s.host == host) {
            if (!old) return false;
            s.atMs = nowMs;
            return true;
        }
        if (old && !stale) stale = &s;
    }
    if (m_sent.size() < kHosts) {
        m_sent.push_back(Sent{host, nowMs});
        return true;
    }
    if (!stale) return false;
    *stale = Sent{host, nowMs};
    return true;
}

}  // namespace zimsvc
