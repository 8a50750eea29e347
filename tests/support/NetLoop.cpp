#include "tests/support/NetLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/device/EventLoop.h"

namespace zimtest {

bool pumpUntil(const std::function<bool()>& cond, int maxTurns)
{
    auto& loop = Osp::Device::EventLoop::instance();
    for (int i = 0; i < maxTurns && !cond(); ++i) loop.runOnce(5);
    return cond();
}

bool settle(int maxTurns)
{
    auto& loop = Osp::Device::EventLoop::instance();
    int idle = 0;
    for (int i = 0; i < maxTurns; ++i) {
        if (loop.runOnce(2)) {
            idle = 0;
        } else if (++idle >= 3) {
            return true;
        }
    }
    return false;
}

namespace {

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

}  // namespace zimtest
