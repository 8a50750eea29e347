// A forger on the LAN against the real service, in namespaces of its own
// (root only; skipped with the reason otherwise). It sends in other hosts'
// names and never sees the answers to them:
//  - an open request and a command from another port of the phone's own
//    address, to take the session over: the phone's next taps still count;
//  - an open request and a command in a victim's name, to aim the pushed
//    reports at it: nothing is pushed there;
//  - a flood of open requests from ever new names and addresses while a new
//    phone asks: the owner is asked about the phone within 10 s;
//  - a MAC text made of shell words: the approving command the log suggests
//    runs none of them when pasted into a shell.

#include <gtest/gtest.h>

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
#include "tests/support/NetLab.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/UdpSocket.h"

namespace fs = std::filesystem;
using namespace zimtest;
using Clock = std::chrono::steady_clock;

namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ForgerLan : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
        Osp::Device::profile().localAddress.clear();
        Osp::Device::profile().broadcastRedirect.clear();
        phone = lab.addHost();
        pc = lab.addHost();
        forger = lab.addHost();
        ASSERT_FALSE(phone.empty() || pc.empty() || forger.empty()) << lab.lastError();
        ASSERT_TRUE(lab.link(phone, "10.93.1.2/24", pc, "10.93.1.1/24")) << lab.lastError();
        ASSERT_TRUE(lab.link(forger, "10.93.2.2/24", pc, "10.93.2.1/24")) << lab.lastError();
    }
    pid_t startService(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args{"env",
                                      "-u",
                                      "DBUS_SESSION_BUS_ADDRESS",
                                      "XDG_CONFIG_HOME=" + config().string(),
                                      (fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(),
                                      "--player",
                                      "simulated",
                                      "--log",
                                      "--no-web"};
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t pid = lab.spawn(pc, args, (scratch / "service.log").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return pid;
    }
    fs::path config() const { return scratch / "config"; }
    std::string serviceLog() const { return readFile(scratch / "service.log"); }
    // Addresses the forger sends from, on its own loopback: the service
    // answers them over the forger's link, where nobody listens.
    std::vector<std::string> forgedAddresses(int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            out.push_back("10.93.2." + std::to_string(100 + i));
            EXPECT_TRUE(lab.ip(forger, {"addr", "add", out.back() + "/32", "dev", "lo"})) << lab.lastError();
        }
        return out;
    }

    NetLab lab;
    std::string phone, pc, forger;
};

TEST_F(ForgerLan, AForgerCanNeitherTakeOverAPhonesSessionNorAimItsPushes)
{
    const SkinPlace next = placeOf("button", "next");
    ASSERT_GT(next.x, 0);
    ASSERT_GT(startService({"--approve-all"}), 0);
    std::ofstream(scratch / "script.txt") << "4000 tap " << next.x << ' ' << next.y << "\n"
                                          << "6000 tap " << next.x << ' ' << next.y << "\n";
    std::vector<std::string> args = headlessRemoteArgs(scratch, 8);
    args.insert(args.end(), {"--input-script", (scratch / "script.txt").string()});
    const pid_t remote = lab.spawn(phone, args, (scratch / "remote.log").string());
    ASSERT_GT(remote, 0);

    // At 2.5 s, connected: an open and a command from another port of the
    // phone's own address, and an open and a command in a victim's name; the
    // victim counts what reaches it on every port of its address.
    const std::string victim = forgedAddresses(1)[0];
    std::atomic<int> victimGot{0};
    std::thread attack([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        lab.runIn(phone, [&] {
            const int fd = boundUdpSocket("10.93.1.2", 40000);
            sendTextFrom(fd, "10.93.1.1", 6633, "open;media;10.93.1.1;bada phone:forged;");
            sendTextFrom(fd, "10.93.1.1", 6634, "media.init 10.93.1.1");
            ::close(fd);
        });
        lab.runIn(forger, [&] {
            const int discovery = boundUdpSocket(victim, 6633), command = boundUdpSocket(victim, 6634);
            sendTextFrom(discovery, "10.93.2.1", 6633, "open;media;10.93.2.1;bada phone:forged;");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sendTextFrom(command, "10.93.2.1", 6634, "media.init 10.93.2.1");
            // The reports a session's pushes would send go to its command port.
            const auto end = Clock::now() + std::chrono::seconds(5);
            char buf[2048];
            while (Clock::now() < end) {
                while (::recv(command, buf, sizeof buf, 0) > 0) ++victimGot;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(discovery);
            ::close(command);
        });
    });
    const int status = waitFor(remote, 40);
    attack.join();
    ASSERT_TRUE(WIFEXITED(status));

    const std::string log = serviceLog(), remoteLog = readFile(scratch / "remote.log");
    const std::string port = std::to_string(confirmedPortInLog(log, "10.93.1.2"));
    ASSERT_NE(log.find("recv command 10.93.1.2:40000"), std::string::npos) << "the forged command was sent\n" << log;
    EXPECT_EQ(countOf(log, "recv command 10.93.1.2:" + port + " \"media.next"), 2u) << "both taps sent\n" << log;
    // Obeyed, not only received: nothing from the phone's port dropped, and the player went two tracks on.
    EXPECT_EQ(log.find("datagram from 10.93.1.2:" + port), std::string::npos) << log;
    EXPECT_NE(log.find("send command 10.93.1.2:" + port + " \"media.track 3"), std::string::npos) << log;
    EXPECT_EQ(countOf(remoteLog, "connection: session open"), 1u) << remoteLog;
    EXPECT_EQ(log.find("send command 10.93.1.2:40000"), std::string::npos) << "nothing pushed to the forger's port";
    EXPECT_EQ(victimGot.load(), 0) << "reports pushed at the victim";
    EXPECT_EQ(log.find("send command " + victim), std::string::npos) << log;
    std::printf(
        "[ figures  ] phone's datagrams dropped after the forged open and command: %zu; datagrams pushed "
        "at the victim in 5 s: %d\n",
        countOf(log, "datagram from 10.93.1.2:" + port), victimGot.load());
}

TEST_F(ForgerLan, ARealNewPhoneIsAskedAboutWithin10SecondsDuringAFloodOfForgedOpens)
{
    // No notification daemon: the question is the log line naming the approving command.
    ASSERT_GT(startService({}), 0);
    const std::vector<std::string> addresses = forgedAddresses(64);
    std::atomic<bool> done{false};
    std::atomic<long long> forged{0};
    std::thread flood([&] {
        lab.runIn(forger, [&] {
            std::vector<int> sockets;
            for (const std::string& a : addresses) sockets.push_back(boundUdpSocket(a, 6633));
            for (long long n = 0; !done; ++n) {
                // Each request from a new name, each name once: as a forger that sees no answers sends.
                const std::string mac = "02:66:" + std::to_string(n / 1000) + ":" + std::to_string(n % 1000);
                sendTextFrom(sockets[static_cast<size_t>(n) % sockets.size()], "10.93.2.1", 6633,
                             "open;media;10.93.2.1;bada phone:" + mac + ";");
                ++forged;
                if (n % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            for (int fd : sockets) ::close(fd);
        });
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the flood is on
    const auto start = Clock::now();
    std::vector<std::string> args = headlessRemoteArgs(scratch, 14);
    args.insert(args.end(), {"--mac", "02:00:00:00:00:0e"});
    const pid_t remote = lab.spawn(phone, args, (scratch / "remote.log").string());
    ASSERT_GT(remote, 0);
    const std::string asked = "phone \"02:00:00:00:00:0e\"";
    bool seen = false;
    while (!seen && Clock::now() - start < std::chrono::seconds(12)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string log = serviceLog();
        const size_t at = log.find(asked);
        seen = at != std::string::npos && log.find("asks to control the player", at) != std::string::npos;
    }
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    done = true;
    flood.join();
    lab.stop(remote);
    ASSERT_GT(forged.load(), 1000) << "the flood was sent";
    EXPECT_TRUE(seen) << serviceLog().substr(0, 4000);
    EXPECT_LT(ms, 10000);
    std::printf("[ figures  ] a new phone asked about during a flood of %lld forged opens: after %lld ms\n",
                forged.load(), ms);
}

TEST_F(ForgerLan, TheApprovingCommandTheLogSuggestsRunsNoShellWords)
{
    ASSERT_GT(startService({}), 0);
    // Quotes, a command substitution, backquotes and a ';' (which ends the
    // field: the MAC text is what comes before it).
    const std::string mac = "\"'$(touch${IFS}BY_DOLLAR)`touch${IFS}BY_BACKQUOTE`'\"";
    const std::string open = "open;media;10.93.1.1;bada phone:" + mac + ";touch${IFS}BY_SEMICOLON;";
    lab.runIn(phone, [&] {
        const int fd = boundUdpSocket("10.93.1.2", 6633);
        sendTextFrom(fd, "10.93.1.1", 6633, open);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // asked again, as a phone searches
        sendTextFrom(fd, "10.93.1.1", 6633, open);
        ::close(fd);
    });
    std::string advice;
    for (int i = 0; i < 100 && advice.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string log = serviceLog();
        const std::string mark = "to let it in: ";
        const size_t at = log.find(mark);
        if (at != std::string::npos) advice = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
    }
    ASSERT_FALSE(advice.empty()) << serviceLog();
    const fs::path paste = scratch / "paste";
    fs::create_directories(paste);
    const pid_t shell =
        spawn({"env", "PATH=" + std::string(ZIM_BINARY_DIR) + ":/usr/bin:/bin", "XDG_CONFIG_HOME=" + config().string(),
               "bash", "-c", "cd '" + paste.string() + "' && " + advice},
              scratch / "paste.log");
    const int status = waitFor(shell, 10);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << advice << "\n" << readFile(scratch / "paste.log");
    EXPECT_TRUE(fs::is_empty(paste)) << "the pasted command made files: " << advice;
    // And it approved the phone that asked, by the number the service gave it.
    EXPECT_NE(readFile(config() / "zim-media-service" / "phones").find("\t" + mac + "\t"), std::string::npos)
        << readFile(scratch / "paste.log");
    std::printf("[ figures  ] the pasted advice: %s\n", advice.c_str());
}

}  // namespace
