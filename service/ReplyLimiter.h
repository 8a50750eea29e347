#pragma once
// A reply rate for each host: the service answers datagrams whose sender
// address anyone can forge, and must not become a flood aimed at one host.
// The table of hosts is bounded but cannot be used up: a host whose bucket
// has filled again is as good as forgotten and makes room, and when a flood of
// forged hosts fills the table anyway a newcomer still gets a place (the
// global reply budget, not this table, bounds what such a flood gets out).

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "service/TokenBucket.h"

namespace zimsvc {

class ReplyLimiter {
public:
    ReplyLimiter(long long perSecond, long long burst, size_t hosts = 1024);

    // True when a reply to host may go out at nowMs; then it counts as sent.
    bool allow(uint32_t host, long long nowMs);
    size_t tracked() const { return m_hosts.size(); }

private:
    void makeRoom(long long nowMs);

    long long m_rate;
    long long m_burst;
    size_t m_capacity;
    std::unordered_map<uint32_t, TokenBucket> m_hosts;
};

}  // namespace zimsvc
