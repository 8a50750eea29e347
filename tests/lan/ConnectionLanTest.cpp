// The remote's connection on a hostile and on a lossy LAN, in throwaway
// namespaces: a stranger's stream of decoy offers, a service killed or a PC
// gone silent, and a link that loses a fifth of the datagrams each way.
// Skipped, with the reason, when not root, without ip or without nft.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/LossyLan.h"
#include "tests/support/NetLab.h"

using namespace zimtest;

namespace {

class ConnectionLanTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
        if (std::system("nft --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs nft (nftables)";
    }
    void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    NetLab lab;
};

// Offers at 10 a second from a stranger on a second network, each naming an
// address where nothing listens: the session opens as fast as without them.
TEST_F(ConnectionLanTest, ADecoyStreamCostsAtMostOneSearchCycle)
{
    LossyLan lan(lab, scratch, 96);
    ASSERT_TRUE(lan.ok()) << lan.error();
    const std::string stranger = lab.addHost();
    ASSERT_TRUE(lab.link(lan.phone(), "10.97.0.2/24", stranger, "10.97.0.1/24")) << lab.lastError();
    int evil = -1;
    lab.runIn(stranger, [&] { evil = ::socket(AF_INET, SOCK_DGRAM, 0); });
    ASSERT_GE(evil, 0);
    std::atomic<bool> stop{false};
    std::thread decoys([&] {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(6633);
        ::inet_pton(AF_INET, "10.97.0.2", &to.sin_addr);
        for (int i = 0; !stop; ++i) {
            const std::string offer = "server;media;10.97.0." + std::to_string(100 + i % 100) + ";";
            ::sendto(evil, offer.c_str(), offer.size() + 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_GT(lan.startService("service.log"), 0);
    sleepMs(300);
    const LossyRunResult r = lan.runRemote(4, {}, "service.log");
    stop = true;
    decoys.join();
    ::close(evil);
    const auto searched = lan.ticks("search sent"), opened = lan.ticks("session open");
    ASSERT_FALSE(searched.empty()) << lan.remoteLog();
    ASSERT_FALSE(opened.empty()) << lan.remoteLog();
    EXPECT_LT(opened[0] - searched[0], 1000) << lan.remoteLog();
    EXPECT_NE(lan.remoteLog().find("session open with 10.96.0.1:"), std::string::npos) << lan.remoteLog();
    std::printf("[ figures  ] with 10 decoy offers a second: first search to session open: %lld ms\n",
                opened[0] - searched[0]);
    (void)r;
}

// The service's process killed (its port answers the remote's probe with
// port-unreachable), or the whole PC gone silent (no answer at all): the
// remote shows "closed by rerIVOV service" within the silence limit and
// the probe's wait.
TEST_F(ConnectionLanTest, AVanishedServiceIsNoticed)
{
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "SIGKILL" : "PC silent");
        NetLab own;  // a fresh network per case
        LossyLan lan(own, scratch, killed ? 98 : 99);
        ASSERT_TRUE(lan.ok()) << lan.error();
        const pid_t service = lan.startService("service.log");
        ASSERT_GT(service, 0);
        sleepMs(300);
        const pid_t remote = lan.startRemote(16.5, {});
        ASSERT_GT(remote, 0);
        sleepMs(2500);
        const long long goneAt = monotonicMs();
        if (killed) own.stop(service, true);
        else ASSERT_TRUE(lan.silencePc()) << lan.error();
        own.wait(remote, 60);
        const auto opened = lan.ticks("session open"), closed = lan.ticks("closed by rerIVOV service");
        ASSERT_EQ(opened.size(), 1u) << lan.remoteLog();
        ASSERT_EQ(closed.size(), 1u) << lan.remoteLog();
        const long long took = closed[0] - goneAt;
        // Silent for 10 s at most (a playing service reports every second), then up to 3 s of probes.
        EXPECT_LE(took, 13500) << lan.remoteLog();
        std::printf("[ figures  ] %s: gone to \"closed by rerIVOV service\": %lld ms\n",
                    killed ? "service killed" : "PC silent", took);
    }
}

// A fifth of the datagrams lost each way: the session opens and the title
// shown is the service's a few seconds after the last change.
TEST_F(ConnectionLanTest, ALossyLinkHealsItself)
{
    LossyLan lan(lab, scratch, 95);
    ASSERT_TRUE(lan.ok()) << lan.error();
    ASSERT_TRUE(lan.setLoss(20)) << lan.error();
    ASSERT_GT(lan.startService("service.log"), 0);
    sleepMs(300);
    const LossyRunResult r = lan.runRemote(18, {8000, 11000, 14000}, "service.log");
    ASSERT_GE(r.sessionOpenMs, 0) << lan.remoteLog();
    EXPECT_LT(r.sessionOpenMs, 12000) << lan.remoteLog();
    EXPECT_TRUE(r.titleRight) << "remote '" << r.remoteTitle << "', service '" << r.serviceTitle << "'\n"
                              << lan.remoteLog();
    std::printf("[ figures  ] 20 %% loss: session open %lld ms, taps reaching the service %d of %d, title %s\n",
                r.sessionOpenMs, r.tapsReached, r.tapsSent, r.titleRight ? "right" : "wrong");
}

}  // namespace
