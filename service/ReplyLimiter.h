#pragma once
// At most one unasked-for reply per host per interval, for a bounded number of
// hosts at a time. A reply the service sends without a session (to a datagram
// whose sender address anyone can forge) must not let a flood become a flood
// aimed at someone else: past the table's size, further hosts get nothing until
// an entry is older than the interval.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zimsvc {

class ReplyLimiter {
public:
    static constexpr size_t kHosts = 64;
    static constexpr long long kIntervalMs = 1000;

    // True when a reply to host may go out at nowMs; then it counts as sent.
    bool allow(uint32_t host, long long nowMs);

private:
    struct Sent {
        uint32_t host;
        long long atMs;
    };
    std::vector<Sent> m_sent;  // at most kHosts entries
};

}  // namespace zimsvc
