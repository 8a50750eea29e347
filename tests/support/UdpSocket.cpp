/*
 * Opens a UDP socket, sends and receives datagrams on it with overall deadlines, and reads the
 * port out of a service's confirmation text. Sending and receiving share one descriptor, which is
 * -1 after any failed setup, so later calls simply return false. The text functions rest on the
 * byte ones: one zero byte is added on sending and taken off again on reading.
 */
#include "tests/support/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/NetLab.h"

namespace zimtest {

std::string UdpSocket::Datagram::text() const
{
    // Only one zero goes: "ab" followed by two zeros keeps the first of them.
    if (!bytes.empty() && bytes.back() == '\0') return bytes.substr(0, bytes.size() - 1);
    return bytes;
}

UdpSocket::UdpSocket(const std::string& address, int port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    // Taken once here, so the socket's freedom to send beyond loopback is settled by where it was
    // made, not by where it is used.
    m_anywhere = NetLab::insideHost();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof sa;
    // A fixed port may be one a service holds on the wildcard address (a phone
    // on the same machine): that needs the option on both sockets.
    int one = 1;
    // The option counts only if set before bind().
    if (port != 0) ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // getsockname() writes the bound address back into sa, so a request for port 0 yields the port
    // the kernel picked.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(sa.sin_port);
}

UdpSocket::~UdpSocket()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool UdpSocket::sendBytes(const std::string& address, int port, const std::string& bytes)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // Loopback only, unless the socket was made inside a lab's host.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        (!m_anywhere && (ntohl(sa.sin_addr.s_addr) >> 24) != 127))
        return false;
    // A datagram goes out whole or not at all; a failure gives -1, which differs from any size,
    // zero included.
    return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
           static_cast<ssize_t>(bytes.size());
}

bool UdpSocket::sendText(const std::string& address, int port, const std::string& text)
{
    // The length is given because a plain "\0" literal would be taken as an empty string and add
    // nothing.
    return sendBytes(address, port, text + std::string(1, '\0'));
}

bool UdpSocket::receive(Datagram& out, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
    // Larger than any UDP payload, so no datagram is cut short.
    char buf[65536];
    sockaddr_in sa{};
    ssize_t n = -1;
    while (n < 0) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count());
        pollfd p{m_fd, POLLIN, 0};
        // A negative timeout would make poll() wait forever; at 0 it still picks up a datagram
        // already queued.
        if (m_fd < 0 || ::poll(&p, 1, std::max(left, 0)) != 1) return false;
        socklen_t len = sizeof sa;
        // An error here is the port-unreachable notice of an earlier send to a
        // service not yet listening: it is read away and the wait goes on.
        n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    out = Datagram{std::string(buf, static_cast<size_t>(n)), text, ntohs(sa.sin_port)};
    return true;
}

bool UdpSocket::receiveStartingWith(const std::string& prefix, Datagram& out, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count());
        // Datagrams that don't match are dropped, and each further wait gets only what is left of
        // the one deadline.
        if (left < 0 || !receive(out, left)) return false;
        if (out.text().compare(0, prefix.size(), prefix) == 0) return true;
    }
}

void UdpSocket::drain()
{
    Datagram d;
    while (receive(d, 0)) {}
}

int confirmedPort(const std::string& text)
{
    if (text.rfind("connect;", 0) != 0) return 0;
    // The fourth field, as a phone reads it.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = text.find(';', at);
        if (at == std::string::npos) return 0;
        ++at;
    }
    const size_t end = text.find(';', at);
    const std::string port = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // At most five digits keeps std::stoi in range; "70000" passes here and is turned into 0
    // below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int n = std::stoi(port);
    return n <= 65535 ? n : 0;
}

int confirmedPortInLog(const std::string& log, const std::string& address)
{
    const std::string mark = "send discovery " + address + ":";
    int port = 0;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t quote = log.find('"', at);
        const size_t eol = log.find('\n', at);
        // The quote must stand on the same log line, or another message's text would be read as
        // this one's.
        if (quote == std::string::npos || (eol != std::string::npos && quote > eol)) continue;
        // Later matches overwrite earlier ones, while a line that yields 0 leaves the last good
        // port in place.
        if (int p =
                confirmedPort(log.substr(quote + 1, eol == std::string::npos ? std::string::npos : eol - quote - 1)))
            port = p;
    }
    return port;
}

}  // namespace zimtest
