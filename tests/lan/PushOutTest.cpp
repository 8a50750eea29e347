// A stranger on the LAN trying to push a phone out of its session: every
// second 16 open requests (and commands to keep them fresh), from 16 ports of
// its own host or from 16 addresses of its network, while the real remote
// uses the real service. The phone must stay connected and its taps obeyed.
// Namespaces of their own (root only); skipped with the reason otherwise.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessRemote.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLab.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/UdpSocket.h"

namespace fs = std::filesystem;
using namespace zimtest;

namespace {

// Counts occurrences rather than lines: the search resumes one character after each hit, so two
// hits in one log line count as two.
size_t countLines(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class PushOut : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
        Osp::Device::profile().localAddress.clear();
        Osp::Device::profile().broadcastRedirect.clear();
    }

    NetLab lab;
};

TEST_F(PushOut, AStrangersOpenRequestsLeaveThePhoneConnected)
{
    const SkinPlace next = placeOf("button", "next");
    ASSERT_GT(next.x, 0);
    const struct {
        const char* name;
        bool manyAddresses;  // else many ports of one address
    } attempts[] = {{"16 ports of one host", false}, {"16 addresses", true}};
    int net = 0;
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        const fs::path dir = scratch / ("attempt" + std::to_string(++net));
        fs::create_directories(dir);
        const std::string phone = lab.addHost(), pc = lab.addHost(), stranger = lab.addHost();
        ASSERT_FALSE(phone.empty() || pc.empty() || stranger.empty()) << lab.lastError();
        const std::string lan = "10.96." + std::to_string(net);
        const std::string other = "10.97." + std::to_string(net);
        ASSERT_TRUE(lab.link(phone, lan + ".2/24", pc, lan + ".1/24")) << lab.lastError();
        ASSERT_TRUE(lab.link(stranger, other + ".2/24", pc, other + ".1/24")) << lab.lastError();
        std::vector<std::string> addresses;
        for (int i = 0; i < 16; ++i) {
            const std::string address = a.manyAddresses ? other + "." + std::to_string(100 + i) : other + ".2";
            if (a.manyAddresses) {
                ASSERT_TRUE(lab.ip(stranger, {"addr", "add", address + "/32", "dev", "lo"})) << lab.lastError();
            }
            addresses.push_back(address);
        }

        // Every phone let in, the stranger too: the session table alone must hold.
        ASSERT_GT(lab.spawn(pc, zimtest::HeadlessService{.log = true, .approveAll = true}.args(),
                            (dir / "service.log").string()),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(dir / "script.txt") << "5000 tap " << next.x << ' ' << next.y << "\n"
                                          << "7500 tap " << next.x << ' ' << next.y << "\n";
        std::vector<std::string> remoteArgs = headlessRemoteArgs(dir, 9);
        remoteArgs.insert(remoteArgs.end(), {"--input-script", (dir / "script.txt").string()});
        const pid_t remote = lab.spawn(phone, remoteArgs, (dir / "remote.log").string());
        ASSERT_GT(remote, 0);

        // From 1.5 s, when the phone is connected, to the end of its run.
        std::atomic<bool> done{false};
        std::thread attack([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            lab.runIn(stranger, [&] {
                std::vector<int> sockets;
                for (int i = 0; i < 16; ++i) sockets.push_back(boundUdpSocket(addresses[static_cast<size_t>(i)], 0));
                while (!done) {
                    for (size_t i = 0; i < sockets.size(); ++i) {
                        sendTextFrom(sockets[i], other + ".1", 6633, "open;media;" + other + ".1;bada phone:evil;");
                        sendTextFrom(sockets[i], other + ".1", 6634, "media.init " + other + ".1");
                        sendTextFrom(sockets[i], other + ".1", 6634, "media.get_shortlist 14");
                    }
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
                for (int fd : sockets)
                    if (fd >= 0) ::close(fd);
            });
        });
        const int status = waitFor(remote, 40);
        done = true;
        attack.join();
        ASSERT_TRUE(WIFEXITED(status));

        const std::string remoteLog = readFile(dir / "remote.log"), serviceLog = readFile(dir / "service.log");
        EXPECT_GT(countLines(serviceLog, "recv discovery " + other), 16u) << "the attempts were made";
        EXPECT_EQ(countLines(remoteLog, "connection: session open"), 1u) << remoteLog;
        EXPECT_EQ(remoteLog.find("connection: closed by"), std::string::npos) << remoteLog;
        const std::string phonePort = std::to_string(confirmedPortInLog(serviceLog, lan + ".2"));
        EXPECT_EQ(countLines(serviceLog, "recv command " + lan + ".2:" + phonePort + " \"media.next"), 2u)
            << "both taps obeyed\n"
            << serviceLog;
        const std::string dump = readFile(dir / "screen.json");
        EXPECT_NE(dumpLine(dump, 2).find("\"on\": true"), std::string::npos) << "home button lit\n" << dump;
        EXPECT_EQ(dumpLine(dump, 101).find("connecting"), std::string::npos) << dump;
        // Reports kept coming to the phone after the attempts began.
        EXPECT_NE(countLines(serviceLog, "send command " + lan + ".2:" + phonePort + " \"media.pos"), 0u);
    }
}

}  // namespace
