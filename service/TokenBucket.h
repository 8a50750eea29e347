#pragma once
// So many events a second on average, a burst of so many at once: the tokens
// refill with the time passed and each event takes one. Counted in thousandths
// of a token, so that refills add up exactly.

namespace zimsvc {

class TokenBucket {
public:
    TokenBucket(long long perSecond, long long burst) : m_rate(perSecond), m_cap(burst * 1000), m_level(burst * 1000) {}

    // True when an event may happen at nowMs; it then takes its token.
    bool take(long long nowMs)
    {
        m_level = level(nowMs);
        if (nowMs > m_atMs) m_atMs = nowMs;
        if (m_level < 1000) return false;
        m_level -= 1000;
        return true;
    }
    bool full(long long nowMs) const { return level(nowMs) >= m_cap; }

private:
    long long level(long long nowMs) const
    {
        const long long passed = nowMs > m_atMs ? nowMs - m_atMs : 0;
        // Past a full refill nothing more can be added; this also keeps the product small.
        if (passed * m_rate >= m_cap) return m_cap;
        const long long l = m_level + passed * m_rate;
        return l < m_cap ? l : m_cap;
    }

    long long m_rate;
    long long m_cap;
    long long m_level;
    long long m_atMs = 0;
};

}  // namespace zimsvc
