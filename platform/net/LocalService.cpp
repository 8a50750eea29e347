/*
 * Asks the kernel afresh on each call whether a port's claim is held or an IPv4 address is local;
 * a failed system call reads as no.
 */
#include "platform/net/LocalService.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace Osp { namespace Net {

bool LocalService::ClaimsPort(int port)
{
    if (port <= 0 || port > 65535) return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Zeroing leaves sun_path[0] as NUL, which marks the name as abstract.
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // Connecting names the claim without taking it (binding would take it).
    const int n = std::snprintf(sa.sun_path + 1, sizeof sa.sun_path - 1, CLAIM_FORMAT, static_cast<unsigned>(port));
    // Abstract names match by exact length, so the zeros after the name must not count: port 1900
    // gives 26 characters, hence 2 + 1 + 26 = 29.
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
    const bool held = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0;
    ::close(fd);
    return held;
}

bool LocalService::IsOwnAddress(uint32_t hostOrderAddress)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool own = false;
    // Interfaces can have a null address, hence the check before the family is read.
    for (const ifaddrs* i = list; i && !own; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
            own = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) == hostOrderAddress;
    ::freeifaddrs(list);
    return own;
}

}}  // namespace Osp::Net
