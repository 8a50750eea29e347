#pragma once
// An IPv4 address and UDP port, in host byte order.

#include <cstdint>
#include <string>

namespace zimsvc {

struct Peer {
    uint32_t address = 0;  // IPv4, host byte order
    uint16_t port = 0;
    bool operator<(const Peer& o) const { return address != o.address ? address < o.address : port < o.port; }
    bool operator==(const Peer& o) const { return address == o.address && port == o.port; }
};

std::string peerText(const Peer& p);  // "127.0.0.1:6633"

}  // namespace zimsvc
