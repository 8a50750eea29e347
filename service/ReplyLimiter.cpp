#include "service/ReplyLimiter.h"

namespace zimsvc {

ReplyLimiter::ReplyLimiter(long long perSecond, long long burst, size_t hosts)
    : m_rate(perSecond), m_burst(burst), m_capacity(hosts < 1 ? 1 : hosts)
{}

void ReplyLimiter::makeRoom(long long nowMs)
{
    for (auto it = m_hosts.begin(); it != m_hosts.end();)
        it = it->second.full(nowMs) ? m_hosts.erase(it) : std::next(it);
    // Every entry is in use: any one may go, the global budget holds the flood.
    if (m_hosts.size() >= m_capacity) m_hosts.erase(m_hosts.begin());
}

bool ReplyLimiter::allow(uint32_t host, long long nowMs)
{
    auto it = m_hosts.find(host);
    if (it == m_hosts.end()) {
        if (m_hosts.size() >= m_capacity) makeRoom(nowMs);
        it = m_hosts.emplace(host, TokenBucket(m_rate, m_burst)).first;
    }
    return it->second.take(nowMs);
}

}  // namespace zimsvc
