#pragma once
// The sessions' own command ports as UDP sockets: each bound to the service's
// address and a port the kernel picks, non-blocking, with the local address
// of every datagram (IP_PKTINFO), as the service's one command socket.

#include <cstdint>
#include <map>

#include "service/SessionPorts.h"

namespace zimsvc {

class SessionSockets : public SessionPorts {
public:
    explicit SessionSockets(uint32_t bindAddress) : m_bindAddress(bindAddress) {}
    ~SessionSockets() override;
    SessionSockets(const SessionSockets&) = delete;
    SessionSockets& operator=(const SessionSockets&) = delete;

    uint16_t open() override;
    void close(uint16_t port) override;

    // The socket of a session's port, or -1.
    int fdOf(uint16_t port) const;
    // Port to socket, for the loop's poll.
    const std::map<uint16_t, int>& sockets() const { return m_sockets; }

private:
    uint32_t m_bindAddress;
    std::map<uint16_t, int> m_sockets;
};

}  // namespace zimsvc
