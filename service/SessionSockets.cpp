#include "service/SessionSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zimsvc {

SessionSockets::~SessionSockets()
{
    for (const auto& entry : m_sockets) ::close(entry.second);
}

uint16_t SessionSockets::open()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // A remote on this PC binds the number it is told on the wildcard address
    // beside ours, as it does with the service's own command port.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(m_bindAddress);
    socklen_t len = sizeof sa;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || ntohs(sa.sin_port) == 0 ||
        m_sockets.count(ntohs(sa.sin_port))) {
        ::close(fd);
        return 0;
    }
    const uint16_t port = ntohs(sa.sin_port);
    m_sockets[port] = fd;
    return port;
}

void SessionSockets::close(uint16_t port)
{
    auto it = m_sockets.find(port);
    if (it == m_sockets.end()) return;
    ::close(it->second);
    m_sockets.erase(it);
}

int SessionSockets::fdOf(uint16_t port) const
{
    auto it = m_sockets.find(port);
    return it == m_sockets.end() ? -1 : it->second;
}

}  // namespace zimsvc
