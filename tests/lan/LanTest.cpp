// The remote and the service on real interfaces: throwaway network namespaces
// joined by veth pairs (private 10.x addresses that reach nothing else), real
// broadcasts, no redirect. Skipped, with the reason, when not root or without
// the ip tool.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/net/Socket.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessRemote.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/LabTest.h"
#include "tests/support/SkinPlaces.h"

namespace fs = std::filesystem;
using namespace zimtest;
using Osp::Net::Ip4Address;
using Osp::Net::NetEndPoint;
using Osp::Net::Sockets::Socket;

namespace {

class LanTest : public LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        if (IsSkipped()) return;
        dir = scratch;
    }

    void join(const std::string& a, const std::string& addrA, const std::string& b, const std::string& addrB)
    {
        ASSERT_TRUE(lab.link(a, addrA, b, addrB)) << lab.lastError();
    }

    pid_t startService(const std::string& where, const std::string& log)
    {
        // No address options: found the way a user's PC is found. The player
        // is the simulated one, so the outcome does not hang on the machine's bus;
        // every phone is let in (approvals have tests of their own).
        return lab.spawn(where, zimtest::HeadlessService{.log = true, .approveAll = true}.args(), (dir / log).string());
    }
    // The remote headless, no redirect and no local address given.
    pid_t startRemote(const std::string& where, double seconds, const std::string& script = "")
    {
        std::vector<std::string> args = headlessRemoteArgs(dir, seconds);
        if (!script.empty()) {
            std::ofstream(dir / "script.txt") << script;
            args.insert(args.end(), {"--input-script", (dir / "script.txt").string()});
        }
        return lab.spawn(where, args, (dir / "remote.log").string());
    }
    std::string remoteLog() { return readFile(dir / "remote.log"); }

    // Device ticks of every "connection: <what>" line of the remote's log.
    std::vector<long long> ticks(const std::string& what) { return zimtest::connectionTicks(remoteLog(), what); }
    // Device ticks of the remote's datagram log lines that send text.
    std::vector<long long> sendTicks(const std::string& text)
    {
        std::vector<long long> out;
        std::istringstream in(remoteLog());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("[net] ", 0) == 0 && line.find(" send ") != std::string::npos &&
                line.find(text) != std::string::npos)
                out.push_back(std::stoll(line.substr(6)));
        return out;
    }
    void expectConnectedAtTheEnd()
    {
        const std::string dump = readFile(dir / "screen.json");
        EXPECT_NE(dumpLine(dump, 2).find("\"on\": true"), std::string::npos) << "home button lit\n" << remoteLog();
        EXPECT_EQ(dumpLine(dump, 101).find("connecting"), std::string::npos) << dump;
    }
    void runRemote(pid_t remote, int limit)
    {
        ASSERT_GT(remote, 0);
        int status = waitFor(remote, limit);
        ASSERT_TRUE(WIFEXITED(status)) << remoteLog();
    }

    fs::path dir;
};

// A datagram socket bound to any address on port in the current namespace.
int listener(int port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

int countDatagrams(int fd)
{
    int n = 0;
    char buf[64];
    for (int i = 0; i < 40 && n == 0; ++i) {
        while (::recv(fd, buf, sizeof buf, 0) >= 0) ++n;
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return n;
}

TEST_F(LanTest, ABroadcastGoesOutOnEveryInterfaceAndTheRedirectStillWins)
{
    const std::string phone = host(), netA = host(), netB = host();
    join(phone, "10.91.1.2/24", netA, "10.91.1.1/24");
    join(phone, "10.91.2.2/24", netB, "10.91.2.1/24");
    const int port = 6633;
    int inA = -1, inB = -1;
    lab.runIn(netA, [&] { inA = listener(port); });
    lab.runIn(netB, [&] { inB = listener(port); });
    ASSERT_TRUE(inA >= 0 && inB >= 0);

    Osp::Device::profile().wifi = Osp::Device::WifiMode::ON;
    struct Case {
        std::string redirect;
        std::set<std::string> destinations;
        int a, b;  // datagrams arriving on each network
    };
    const Case cases[] = {
        {"", {"255.255.255.255", "10.91.1.255", "10.91.2.255"}, 1, 1},
        {"10.91.2.1", {"10.91.2.1"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("redirect '" + c.redirect + "'");
        Osp::Device::profile().broadcastRedirect = c.redirect;
        std::set<std::string> seen;
        Socket::SetSendObserver(
            [&](const NetEndPoint& to, const void*, int) { seen.insert(to.GetAddress().ToString().ToLatin1()); });
        bool sent = false;
        lab.runIn(phone, [&] {
            using namespace Osp::Net::Sockets;
            Socket s;
            s.Construct(NET_SOCKET_AF_IPV4, NET_SOCKET_TYPE_DATAGRAM, NET_SOCKET_PROTOCOL_UDP);
            s.SetSockOpt(NET_SOCKET_SOL_SOCKET, NET_SOCKET_SO_BROADCAST, 1);
            int n = 0;
            sent = !Osp::Base::IsFailed(s.SendTo("x", 1, NetEndPoint(Ip4Address(0xFFFFFFFFu), port), n));
        });
        Socket::SetSendObserver(nullptr);
        EXPECT_TRUE(sent);
        EXPECT_EQ(seen, c.destinations);
        // The phone has no default route, so the limited broadcast itself
        // goes nowhere: each network hears the directed one.
        EXPECT_EQ(countDatagrams(inA), c.a);
        EXPECT_EQ(countDatagrams(inB), c.b);
    }
    ::close(inA);
    ::close(inB);
}

TEST_F(LanTest, TheRemoteFindsAServiceStartedWithNoOptions)
{
    const std::string phone = host(), pc = host();
    join(phone, "10.92.0.2/24", pc, "10.92.0.1/24");
    ASSERT_GT(startService(pc, "service.log"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    runRemote(startRemote(phone, 3), 30);
    expectConnectedAtTheEnd();
    const auto searched = ticks("search sent"), opened = ticks("session open");
    ASSERT_FALSE(searched.empty()) << remoteLog();
    ASSERT_FALSE(opened.empty()) << remoteLog() << readFile(dir / "service.log");
    EXPECT_LT(opened[0] - searched[0], 1000) << remoteLog();
    std::printf("[ figures  ] first search to session open: %lld ms\n", opened[0] - searched[0]);
}

TEST_F(LanTest, ARemoteWithTwoNetworksFindsTheServiceOnTheSecond)
{
    const std::string phone = host(), empty = host(), pc = host();
    join(phone, "10.93.1.2/24", empty, "10.93.1.1/24");
    join(phone, "10.93.2.2/24", pc, "10.93.2.1/24");
    // The limited broadcast leaves by the default route, into the empty network.
    ASSERT_TRUE(lab.ip(phone, {"route", "add", "default", "via", "10.93.1.1"})) << lab.lastError();
    ASSERT_GT(startService(pc, "service.log"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    runRemote(startRemote(phone, 3), 30);
    expectConnectedAtTheEnd();
    EXPECT_NE(remoteLog().find("session open with 10.93.2.1:"), std::string::npos) << remoteLog();
}

TEST_F(LanTest, AKilledOrRestartedServiceIsNoticedAndZimhomeReconnects)
{
    const std::string phone = host(), pc = host();
    join(phone, "10.94.0.2/24", pc, "10.94.0.1/24");
    const SkinPlace next = placeOf("button", "next"), home = placeOf("button", "rerivov");
    ASSERT_GT(next.x, 0);
    ASSERT_GT(home.x, 0);
    auto tap = [](const SkinPlace& p, int atMs) {
        return std::to_string(atMs) + " tap " + std::to_string(p.x) + ' ' + std::to_string(p.y) + "\n";
    };
    // Times in ms from the remote's start. Gone until after the next tap, the
    // service's closed port answers it; restarted before it, the port the old
    // session was given is closed all the same (each session has its own), so
    // the new service need not say anything.
    const struct {
        const char* name;
        std::vector<int> nextTaps;
        int homeTap, killAt, restartAt;
        double runFor;
        bool closeFromService;
    } cases[] = {
        {"down at the tap", {3000}, 5000, 1800, 4000, 7, false},
        {"restarted between two taps", {1500, 3500}, 4500, 2200, 2300, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t service = startService(pc, "service1.log");
        ASSERT_GT(service, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string script;
        for (int at : c.nextTaps) script += tap(next, at);
        script += tap(home, c.homeTap);
        const auto start = std::chrono::steady_clock::now();
        const pid_t remote = startRemote(phone, c.runFor, script);
        ASSERT_GT(remote, 0);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(c.killAt));
        lab.stop(service, true);  // gone without a word, as a crash leaves it
        std::this_thread::sleep_until(start + std::chrono::milliseconds(c.restartAt));
        service = startService(pc, "service2.log");
        ASSERT_GT(service, 0);
        runRemote(remote, 30);
        lab.stop(service);

        const auto nexts = sendTicks("media.next"), closed = ticks("closed by rerIVOV service"),
                   searched = ticks("search sent"), opened = ticks("session open");
        ASSERT_EQ(nexts.size(), c.nextTaps.size()) << remoteLog();
        ASSERT_EQ(closed.size(), 1u) << remoteLog() << readFile(dir / "service2.log");
        ASSERT_EQ(opened.size(), 2u) << remoteLog();
        ASSERT_GE(searched.size(), 2u) << remoteLog();
        const long long pressed = searched.back();
        EXPECT_GE(closed[0], nexts.back());
        EXPECT_GT(pressed, closed[0]);
        const bool told =
            readFile(dir / "service2.log").find("send discovery 10.94.0.2:6633 \"close;media;") != std::string::npos;
        EXPECT_EQ(told, c.closeFromService) << readFile(dir / "service2.log");
        expectConnectedAtTheEnd();
        std::printf("[ figures  ] %s: last tap to closed by rerIVOV service: %lld ms\n", c.name,
                    closed[0] - nexts.back());
        std::printf("[ figures  ] %s: zimhome press to session open: %lld ms\n", c.name, opened[1] - pressed);
    }
}

}  // namespace

namespace {

std::vector<std::string> receivedTexts(int fd)
{
    std::vector<std::string> out;
    char buf[2048];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) >= 0;) out.emplace_back(buf, strnlen(buf, n));
    return out;
}

TEST_F(LanTest, AStrangerOnAnotherNetworkCannotTakeOverOrEndTheSession)
{
    const std::string phone = host(), pc = host(), stranger = host();
    join(phone, "10.95.1.2/24", pc, "10.95.1.1/24");
    join(phone, "10.95.2.2/24", stranger, "10.95.2.1/24");
    int evil = -1;
    lab.runIn(stranger, [&] { evil = listener(6633); });
    ASSERT_GE(evil, 0);
    const SkinPlace next = placeOf("button", "next");
    ASSERT_GT(startService(pc, "service.log"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const pid_t remote =
        startRemote(phone, 4, "3000 tap " + std::to_string(next.x) + ' ' + std::to_string(next.y) + "\n");
    ASSERT_GT(remote, 0);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1500));
    receivedTexts(evil);  // the phone's searches reach this network too
    const std::string phoneIp = "10.95.2.2";
    // Every takeover of the session: an offer, an offer naming the service,
    // an offer and a confirmation, an end, a report on the command port; and
    // a flood of offers that must not be answered.
    for (const char* line : {"server;media;10.95.2.1;", "server;media;10.95.1.1;", "connect;media;10.95.2.1;7777;",
                             "connect;media;;6634;", "close;media;"})
        sendTextFrom(evil, phoneIp, 6633, line);
    sendTextFrom(evil, phoneIp, 6634, "media.title Evil - Twin");
    for (int i = 0; i < 1000; ++i) sendTextFrom(evil, phoneIp, 6633, "server;media;10.95.2.1;");
    runRemote(remote, 30);

    int opens = 0;
    for (const std::string& t : receivedTexts(evil)) opens += t.rfind("open;", 0) == 0;
    EXPECT_EQ(opens, 0);
    expectConnectedAtTheEnd();
    const std::string dump = readFile(dir / "screen.json");
    EXPECT_EQ(dumpLine(dump, 101).find("Evil"), std::string::npos) << dumpLine(dump, 101);
    EXPECT_TRUE(ticks("closed by").empty()) << remoteLog();
    EXPECT_EQ(ticks("session open").size(), 1u) << remoteLog();
    // The tap after the attempts still reached the service.
    EXPECT_NE(readFile(dir / "service.log").find("media.next"), std::string::npos) << readFile(dir / "service.log");
    ::close(evil);
}

}  // namespace
