#pragma once
// One service per port. The service's UDP sockets share their ports on purpose
// (SO_REUSEADDR: a phone on the same PC binds the discovery port too), so the
// kernel would let a second service bind them as well. Each service therefore
// claims its ports under a name of their own: an abstract Unix socket, which
// belongs to the network namespace as the ports do and goes when the process
// ends, however it ends, so a restarted service claims them again at once.

#include <cstdint>

namespace zimsvc {

class PortClaim {
public:
    enum class Result {
        TAKEN,   // ours now
        HELD,    // another service has it
        FAILED,  // the claim could not be made (errno says why)
    };

    PortClaim() = default;
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    Result take(uint16_t port);

private:
    int m_fd = -1;
};

}  // namespace zimsvc
