/*
 * Reads packets from a packet socket and picks out UDP over IPv4, parsing the headers by hand. The
 * constructor leaves m_fd at -1 on failure, which ok() reports and next() answers with false.
 * drain() is next() repeated without waiting until it finds nothing more.
 */
#include "tests/support/PacketTap.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zimtest {

namespace {

std::string dotted(const uint8_t* p)
{
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." + std::to_string(p[3]);
}

}  // namespace

PacketTap::PacketTap(const std::string& interfaceName)
{
    // Every protocol: outgoing packets reach only such taps.
    m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_fd < 0) return;
    m_loopback = if_nametoindex("lo");
    // A burst of a whole session must not overflow it between two drains.
    int size = 8 << 20;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Left unbound, the socket hears every interface of the namespace it was made in.
    if (interfaceName.empty()) return;
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = static_cast<int>(if_nametoindex(interfaceName.c_str()));
    // Index 0 means there is no interface of that name. Binding to it would mean all interfaces,
    // so it counts as failure.
    if (at.sll_ifindex == 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

PacketTap::~PacketTap()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool PacketTap::next(Datagram& out, int timeoutMs)
{
    if (m_fd < 0) return false;
    uint8_t buf[65536];
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        sockaddr_ll link{};
        socklen_t linkLength = sizeof link;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&link), &linkLength);
        if (n <= 0) return false;
        // Loopback shows each packet leaving and arriving: count it once.
        if (link.sll_pkttype == PACKET_OUTGOING && static_cast<unsigned>(link.sll_ifindex) == m_loopback) continue;
        // SOCK_DGRAM strips the link header, so buf starts at the IP header. 28 bytes are the
        // smallest IP header (20) plus the UDP header (8); the top half of byte 0 is the version
        // and byte 9 the protocol.
        if (link.sll_protocol != htons(ETH_P_IP) || n < 28 || (buf[0] >> 4) != 4 || buf[9] != IPPROTO_UDP) continue;
        // The low half of byte 0 counts 32-bit words: 0x45 gives 5 * 4 = 20, putting the payload
        // at byte 28. IP options make the header longer, hence the second length check.
        const size_t ihl = static_cast<size_t>(buf[0] & 0x0f) * 4;
        if (static_cast<size_t>(n) < ihl + 8) continue;
        const uint8_t* udp = buf + ihl;
        out.from = dotted(buf + 12);
        out.to = dotted(buf + 16);
        // Ports are big-endian on the wire: bytes 0x1f 0x90 give 8080.
        out.fromPort = static_cast<uint16_t>(udp[0] << 8 | udp[1]);
        out.toPort = static_cast<uint16_t>(udp[2] << 8 | udp[3]);
        out.payload.assign(reinterpret_cast<const char*>(udp + 8), static_cast<size_t>(n) - ihl - 8);
        return true;
    }
}

void PacketTap::drain(std::vector<Datagram>& into)
{
    Datagram d;
    while (next(d)) into.push_back(d);
}

}  // namespace zimtest
