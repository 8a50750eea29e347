#pragma once
// Replies never outweigh requests: in any second, the bytes the service sends
// in answer to datagrams anyone can forge (offers, confirmations, closes to
// hosts without a session) stay within the bytes such datagrams brought in
// that second, or a small floor when the network is quiet. A flood of forged
// senders therefore gets back at most what it sent, in total, while a real
// phone in the middle of it still gets its share.

#include <cstddef>

namespace zimsvc {

class ReplyBudget {
public:
    static constexpr size_t FLOOR_BYTES = 512;  // a second's worth for a quiet network: some 19 offers
    static constexpr long long WINDOW_MS = 1000;

    void received(size_t bytes, long long nowMs);
    // True when a reply of this many bytes may go out now; it is then counted.
    bool spend(size_t bytes, long long nowMs);

private:
    void roll(long long nowMs);

    long long m_windowStart = 0;
    size_t m_in = 0;
    size_t m_out = 0;
};

}  // namespace zimsvc
