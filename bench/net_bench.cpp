// Receive cost of the text port on loopback: a burst of state reports read
// through bNetPort::readStrings, beside a plain loop that reads 16 datagrams
// per recvmmsg call over the same burst, for three datagram sizes (a position
// report, a 14-item playlist window, a message near the 2047-byte limit).
// Only the receiving side is timed; the burst is sent in slices small enough
// for the socket's receive queue. The figure is the speed ratio: readStrings'
// datagrams per second over the plain loop's, medians of 7 rounds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/LoopbackPort.h"
#include "net/bCallback.h"
#include "net/bEventNames.h"
#include "net/bNetPort.h"
#include "platform/device/DeviceProfile.h"

namespace {

const int BURST = 10000;
// The report is sent with its terminator.
const std::string POSITION = "media.pos 42.5 1:02 3:10";

using Clock = std::chrono::steady_clock;

struct LineCounter : bCallback {
    long lines = 0;
    void onCallback(const Osp::Base::String& name, bCaller*, void* data) override
    {
        if (data && bEventNames::is(name, bEventNames::socketString())) ++lines;
    }
};

// A playlist window report of about total bytes with its terminator.
std::string shortlist(size_t total)
{
    std::string line = "media.shortlist 40 ";
    for (int i = 0; line.size() + 1 < total; ++i) {
        if (i) line += '\t';
        line += "Artist " + std::to_string(i) + " - A title of some length";
    }
    line.resize(total - 1);
    return line;
}

struct Sender {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    const std::string& report;
    int perSlice;  // datagrams per slice, within the receive queue
    Sender(int port, const std::string& text)
        : report(text), perSlice(text.size() < 400 ? 100 : (text.size() < 1000 ? 50 : 25))
    {
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(fd); }
    void slice()
    {
        for (int i = 0; i < perSlice; ++i)
            ::sendto(fd, report.c_str(), report.size() + 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
};

// Returns receive seconds; count gets the lines (or datagrams) seen.
double viaReadStrings(const std::string& report, long& count)
{
    int port = freeLoopbackPort();
    bNetPort net(1001);
    net.open(Osp::Base::String("127.0.0.1"), true, true, port);
    LineCounter counter;
    net.setCallback(&counter);
    Sender s(port, report);
    double seconds = 0;
    for (int sent = 0; sent < BURST; sent += s.perSlice) {
        s.slice();
        auto t0 = Clock::now();
        net.readStrings();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    count = counter.lines;
    return seconds;
}

double viaRecvmmsg(const std::string& report, long& count)
{
    constexpr int BATCH = 16;
    int port = freeLoopbackPort();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    Sender s(port, report);
    double seconds = 0;
    count = 0;
    static char buffers[BATCH][2048];
    mmsghdr msgs[BATCH];
    iovec iov[BATCH];
    sockaddr_in from[BATCH];
    for (int sent = 0; sent < BURST; sent += s.perSlice) {
        s.slice();
        auto t0 = Clock::now();
        for (;;) {
            for (int k = 0; k < BATCH; ++k) {
                iov[k] = iovec{buffers[k], sizeof buffers[k]};
                msgs[k] = mmsghdr{};
                msgs[k].msg_hdr.msg_iov = &iov[k];
                msgs[k].msg_hdr.msg_iovlen = 1;
                msgs[k].msg_hdr.msg_name = &from[k];
                msgs[k].msg_hdr.msg_namelen = sizeof from[k];
            }
            const int n = ::recvmmsg(fd, msgs, BATCH, MSG_DONTWAIT, nullptr);
            if (n > 0) count += n;
            if (n < BATCH) break;
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ::close(fd);
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    Osp::Device::profile().broadcastRedirect = "127.0.0.1";  // nothing here broadcasts, but never the LAN
    const int rounds = 7;
    const std::string reports[] = {POSITION, shortlist(500), shortlist(2000)};
    bool allSeen = true;
    std::printf("bursts of %d datagrams, medians of %d rounds, receive side only\n", BURST, rounds);
    for (const std::string& report : reports) {
        std::vector<double> times[2], ratios;
        long counts[2] = {0, 0};
        for (int r = 0; r < rounds; ++r) {
            // Taken in turns, so that neither always runs first.
            double a = 0, b = 0;
            if (r % 2) {
                a = viaReadStrings(report, counts[0]);
                b = viaRecvmmsg(report, counts[1]);
            } else {
                b = viaRecvmmsg(report, counts[1]);
                a = viaReadStrings(report, counts[0]);
            }
            times[0].push_back(a);
            times[1].push_back(b);
            ratios.push_back((counts[0] / a) / (counts[1] / b));
        }
        const double t[2] = {median(times[0]), median(times[1])};
        std::printf("%4zu-byte datagrams \"%.24s%s\"\n", report.size() + 1, report.c_str(),
                    report.size() > 24 ? "..." : "");
        std::printf("  readStrings : %8.0f datagrams/s  %6.0f ns/line   (%ld lines)\n", counts[0] / t[0],
                    t[0] * 1e9 / counts[0], counts[0]);
        std::printf("  recvmmsg x16: %8.0f datagrams/s  %6.0f ns/datagram (%ld datagrams)\n", counts[1] / t[1],
                    t[1] * 1e9 / counts[1], counts[1]);
        std::printf("  speed ratio readStrings/recvmmsg: %.2fx (goal: at least 0.90x)\n", median(ratios));
        allSeen = allSeen && counts[0] == BURST && counts[1] == BURST;
    }
    return allSeen ? 0 : 1;
}
