#pragma once
// Whether the media service runs on this PC (in this network namespace): it
// claims its discovery port under an abstract Unix socket name of its own,
// which a remote can look for without taking it. A remote beside such a
// service must not hold the discovery port itself (the service's unicast
// datagrams would come to the remote) and reaches the service over loopback.

#include <cstdint>

namespace Osp { namespace Net {

class LocalService {
public:
    // The name the service claims its UDP port under (the same in its PortClaim).
    static constexpr const char* CLAIM_FORMAT = "zim-media-service/udp/%u";

    // True when a service holds the claim for this port now.
    static bool ClaimsPort(int port);
    // True when the address (host order) is on one of this PC's interfaces.
    static bool IsOwnAddress(uint32_t hostOrderAddress);
};

}}  // namespace Osp::Net
