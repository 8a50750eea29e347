/*
 * Bounded turns of the shared event loop, plus small blocking socket helpers. pumpUntil() waits
 * for a condition and settle() for quiet, both counting turns rather than time. rawTcp() uses its
 * own socket and does not turn the loop, so a server served by that loop on the same thread cannot
 * answer during the call.
 */
#include "tests/support/NetLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/device/EventLoop.h"

namespace zimtest {

bool pumpUntil(const std::function<bool()>& cond, int maxTurns)
{
    auto& loop = Osp::Device::EventLoop::instance();
    // The condition is tested before each turn, so one that already holds costs no turn. It is
    // called again for the result and must bear repeated calls.
    for (int i = 0; i < maxTurns && !cond(); ++i) loop.runOnce(5);
    return cond();
}

bool settle(int maxTurns)
{
    auto& loop = Osp::Device::EventLoop::instance();
    int idle = 0;
    for (int i = 0; i < maxTurns; ++i) {
        // A turn that dispatched something restarts the count, so three idle turns in a row are
        // needed; a maxTurns below 3 can only give false.
        if (loop.runOnce(2)) {
            idle = 0;
        } else if (++idle >= 3) {
            return true;
        }
    }
    return false;
}

namespace {

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. The
// socket is closed before returning, so another process could take the port. Returns 0 on failure.
int freePort(int type)
{
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

int freeUdpPort() { return freePort(SOCK_DGRAM); }
int freeTcpPort() { return freePort(SOCK_STREAM); }

std::string rawTcp(const std::string& address, int port, const std::string& bytes, int ms, uint32_t from)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // Port 0 in the source address leaves that choice to the kernel; a from of 0x7f000002 sends
    // from 127.0.0.2.
    if (from != 0) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(from);
        ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    std::string got;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        // The deadline is fixed once and the time left recomputed per read, so a peer trickling
        // bytes cannot extend it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[8192];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return got;
}

}  // namespace zimtest
