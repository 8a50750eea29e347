// Receive cost of the text port on loopback: a burst of small state reports
// read through bNetPort::readStrings, beside a plain recvfrom loop over the
// same burst. Only the receiving side is timed; the burst is sent in slices
// small enough for the socket's receive queue.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/LoopbackPort.h"
#include "net/bCallback.h"
#include "net/bEventNames.h"
#include "net/bNetPort.h"
#include "platform/device/DeviceProfile.h"

namespace {

const int kBurst = 10000;
const int kSlice = 100;
const char kReport[] = "media.pos 42.5 1:02 3:10";  // sent with its terminator

using Clock = std::chrono::steady_clock;

struct LineCounter : bCallback {
    long lines = 0;
    void onCallback(const Osp::Base::String& name, bCaller*, void* data) override
    {
        if (data && bEventNames::is(name, bEventNames::socketString())) ++lines;
    }
};

struct Sender {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    explicit Sender(int port)
    {
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(fd); }
    void slice()
    {
        for (int i = 0; i < kSlice; ++i)
            ::sendto(fd, kReport, sizeof kReport, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
};

// Returns receive seconds; count gets the lines (or datagrams) seen.
double viaReadStrings(long& count)
{
    int port = freeLoopbackPort();
    bNetPort net(1001);
    net.open(Osp::Base::String("127.0.0.1"), true, true, port);
    LineCounter counter;
    net.setCallback(&counter);
    Sender s(port);
    double seconds = 0;
    for (int sent = 0; sent < kBurst; sent += kSlice) {
        s.slice();
        auto t0 = Clock::now();
        net.readStrings();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    count = counter.lines;
    return seconds;
}

double viaRecvfrom(long& count)
{
    int port = freeLoopbackPort();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    Sender s(port);
    double seconds = 0;
    count = 0;
    char buffer[2048];
    for (int sent = 0; sent < kBurst; sent += kSlice) {
        s.slice();
        auto t0 = Clock::now();
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0) break;
            ++count;
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ::close(fd);
    return seconds;
}

}  // namespace

int main()
{
    Osp::Device::profile().broadcastRedirect = "127.0.0.1";  // nothing here broadcasts, but never the LAN
    const int rounds = 5;
    double best[2] = {1e9, 1e9};
    long counts[2] = {0, 0};
    for (int r = 0; r < rounds; ++r) {
        double a = viaReadStrings(counts[0]);
        double b = viaRecvfrom(counts[1]);
        if (a < best[0]) best[0] = a;
        if (b < best[1]) best[1] = b;
    }
    std::printf("burst of %d datagrams \"%s\", best of %d rounds, receive side only\n", kBurst, kReport, rounds);
    std::printf("  readStrings : %8.0f datagrams/s  %6.0f ns/line   (%ld lines)\n", counts[0] / best[0],
                best[0] * 1e9 / counts[0], counts[0]);
    std::printf("  recvfrom    : %8.0f datagrams/s  %6.0f ns/datagram (%ld datagrams)\n", counts[1] / best[1],
                best[1] * 1e9 / counts[1], counts[1]);
    std::printf("  ratio readStrings/recvfrom time: %.2f\n", best[0] / best[1] * counts[1] / counts[0]);
    return counts[0] == kBurst && counts[1] == kBurst ? 0 : 1;
}
