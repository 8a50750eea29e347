#include "service/PortClaim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace zimsvc {

PortClaim::~PortClaim()
{
    if (m_fd >= 0) close(m_fd);
}

PortClaim::Result PortClaim::take(uint16_t port)
{
    if (m_fd >= 0) close(m_fd);
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return Result::FAILED;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // A leading NUL makes the name abstract: nothing in the file system to clean up.
    // A remote on this PC looks for the same name (Osp::Net::LocalService).
    int n =
        std::snprintf(sa.sun_path + 1, sizeof sa.sun_path - 1, "zim-media-service/udp/%u", static_cast<unsigned>(port));
    // The length ends at the last digit, since zero padding handed to bind would count as part of
    // an abstract name.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&sa), len) == 0) return Result::TAKEN;
    // close may change errno, which the caller reads after FAILED.
    int saved = errno;
    close(m_fd);
    m_fd = -1;
    errno = saved;
    return saved == EADDRINUSE ? Result::HELD : Result::FAILED;
}

}  // namespace zimsvc
