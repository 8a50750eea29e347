/*
 * A UDP peer on loopback, driven by the event loop: the watch set in the constructor calls
 * drain(), which records each datagram and hands it to answer() for the scripted reply. Replies
 * and the test's own messages leave through sendBytes() on the same socket, so their source is the
 * peer's address and port. A failed constructor leaves m_fd at -1 with no watch, and sending then
 * returns false.
 */
#include "tests/support/TestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/device/EventLoop.h"

namespace zimtest {

static bool loopbackEndPoint(const std::string& address, int port, sockaddr_in& sa)
{
    sa = sockaddr_in{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return false;
    // This peer never talks to anything but loopback.
    return (ntohl(sa.sin_addr.s_addr) >> 24) == 127;
}

std::string TestPeer::Datagram::text() const
{
    // Strips a single terminator only; a second trailing zero byte stays part of the text.
    if (!bytes.empty() && bytes.back() == '\0') return bytes.substr(0, bytes.size() - 1);
    return bytes;
}

TestPeer::TestPeer(const std::string& address, int port) : m_address(address), m_port(port)
{
    offerAddress = address;
    sockaddr_in sa;
    if (!loopbackEndPoint(address, port, sa)) return;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int big = 1 << 20;  // a sweep arrives as a burst
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    // The callback holds this, so the peer must stay at one address while watched; the class
    // cannot be copied.
    m_watchId = Osp::Device::EventLoop::instance().watchFd(m_fd, POLLIN, [this](short) { drain(); });
}

TestPeer::~TestPeer()
{
    // The watch goes before the descriptor is closed, or the loop could poll a number that has
    // since been reused.
    if (m_watchId) Osp::Device::EventLoop::instance().unwatchFd(m_watchId);
    if (m_fd >= 0) ::close(m_fd);
}

void TestPeer::drain()
{
    if (m_fd < 0) return;
    char buffer[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The socket does not block, so an empty queue ends the loop here. A datagram of length 0
        // is valid and is recorded like the others.
        if (n < 0) return;
        Datagram d;
        d.bytes.assign(buffer, static_cast<size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        d.fromAddress = text;
        d.fromPort = ntohs(from.sin_port);
        // Recorded before it is answered, and kept whether or not the script has a reply for it.
        m_received.push_back(d);
        answer(d);
    }
}

std::vector<std::string> TestPeer::texts() const
{
    std::vector<std::string> out;
    for (const Datagram& d : m_received) out.push_back(d.text());
    return out;
}

// A search must match exactly, while an open request may carry anything after the name. With
// confirmOnOpen and the default fields, "open;media;x" is answered by "connect;media;;7000;".
// answerOnOpen is used only when confirmOnOpen is off.
void TestPeer::answer(const Datagram& d)
{
    const std::string t = d.text();
    if (offerOnSearch && t == "search;" + name + ";")
        sendText(d.fromAddress, d.fromPort, "server;" + name + ";" + offerAddress + ";");
    if (confirmOnOpen && t.rfind("open;" + name + ";", 0) == 0)
        sendText(d.fromAddress, d.fromPort, "connect;" + name + ";" + sessionAddress + ";" + sessionPort + ";");
    else if (!answerOnOpen.empty() && t.rfind("open;" + name + ";", 0) == 0)
        sendText(d.fromAddress, d.fromPort, answerOnOpen);
}

bool TestPeer::sendBytes(const std::string& address, int port, const std::string& bytes)
{
    sockaddr_in sa;
    if (m_fd < 0 || !loopbackEndPoint(address, port, sa)) return false;
    return ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
           static_cast<ssize_t>(bytes.size());
}

bool TestPeer::sendText(const std::string& address, int port, const std::string& text)
{
    // Built by count because a "\0" literal would read as an empty C string and append nothing.
    return sendBytes(address, port, text + std::string(1, '\0'));
}

bool TestPeer::reply(const std::string& text)
{
    // Also false after clear(), which forgets the last sender along with the datagrams.
    if (m_received.empty()) return false;
    return sendText(m_received.back().fromAddress, m_received.back().fromPort, text);
}

}  // namespace zimtest
