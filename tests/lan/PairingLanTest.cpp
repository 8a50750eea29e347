// Pairing by key on real interfaces. An attacker on the network records every
// datagram of a phone's pairing and of its whole session, then copies the
// phone's MAC text from its own address, forges commands and a close from the
// phone's own address and port, and replays everything it recorded; a second
// phone pairs meanwhile. The paired phone keeps its session throughout, the
// player obeys only its taps, and the owner is asked only about real phones.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessRemote.h"
#include "tests/support/NetLab.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/bus/FakeNotificationDaemon.h"

namespace fs = std::filesystem;
using namespace zimtest;
using Clock = std::chrono::steady_clock;

namespace {

const std::string MAC1 = "02:00:00:00:00:1a";
const std::string MAC2 = "02:00:00:00:00:2b";
const std::string PHONE = "10.97.1.2", PC_FOR_PHONE = "10.97.1.1";
const std::string ATTACKER = "10.97.2.2", PC_FOR_ATTACKER = "10.97.2.1";
const std::string PHONE2 = "10.97.3.2";

// One UDP datagram as it crossed one of the PC's interfaces.
struct Recorded {
    std::string from;
    uint16_t fromPort = 0;
    std::string to;
    uint16_t toPort = 0;
    std::string payload;
};

std::string dotted(const uint8_t* p)
{
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." + std::to_string(p[3]);
}

// Every packet of the namespace it is made in, both ways (outgoing ones reach
// only taps of every protocol), without link headers.
int packetSocket()
{
    int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    int size = 8 << 20;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

void drain(int fd, std::vector<Recorded>& into)
{
    uint8_t buf[65536];
    for (;;) {
        sockaddr_ll link{};
        socklen_t linkLength = sizeof link;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&link), &linkLength);
        if (n <= 0) return;
        if (link.sll_protocol != htons(ETH_P_IP) || n < 28 || (buf[0] >> 4) != 4 || buf[9] != IPPROTO_UDP) continue;
        const size_t ihl = static_cast<size_t>(buf[0] & 0x0f) * 4;
        if (static_cast<size_t>(n) < ihl + 8) continue;
        const uint8_t* udp = buf + ihl;
        Recorded r;
        r.from = dotted(buf + 12);
        r.to = dotted(buf + 16);
        r.fromPort = static_cast<uint16_t>(udp[0] << 8 | udp[1]);
        r.toPort = static_cast<uint16_t>(udp[2] << 8 | udp[3]);
        r.payload.assign(reinterpret_cast<const char*>(udp + 8), static_cast<size_t>(n) - ihl - 8);
        into.push_back(std::move(r));
    }
}

// A socket bound to an address and port another socket already uses (the
// remote sets address reuse, as every datagram port of the platform does).
int boundAs(const std::string& address, int port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendBytes(int fd, const std::string& address, int port, const std::string& bytes)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    (void)::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

class PairingLanTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
        bus = std::make_unique<PrivateBus>(true);
        if (!bus->ok()) GTEST_SKIP() << "no private D-Bus: " << bus->why();
        daemon = std::make_unique<FakeNotificationDaemon>(bus->address());
        ASSERT_TRUE(daemon->ok()) << daemon->why();
    }
    std::string host()
    {
        std::string h = lab.addHost();
        EXPECT_FALSE(h.empty()) << lab.lastError();
        return h;
    }
    pid_t startService(const std::string& where)
    {
        return lab.spawn(
            where,
            {"env", "XDG_CONFIG_HOME=" + (scratch / "config").string(), "DBUS_SESSION_BUS_ADDRESS=" + bus->address(),
             (fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(), "--player", "simulated", "--log"},
            (scratch / "service.log").string());
    }
    // A phone's runs share its folder (its home, so its key pair); each run its own log.
    pid_t startRemote(const std::string& where, const std::string& phone, const std::string& run,
                      const std::string& mac, double seconds, const std::string& script = "")
    {
        const fs::path dir = scratch / phone;
        fs::create_directories(dir);
        std::vector<std::string> args = headlessRemoteArgs(dir, seconds);
        args.insert(args.end(), {"--mac", mac});
        if (!script.empty()) {
            std::ofstream(dir / (run + ".script")) << script;
            args.insert(args.end(), {"--input-script", (dir / (run + ".script")).string()});
        }
        return lab.spawn(where, args, (dir / (run + ".log")).string());
    }
    std::string logOf(const std::string& phone, const std::string& run)
    {
        return readFile(scratch / phone / (run + ".log"));
    }
    std::string serviceLog() { return readFile(scratch / "service.log"); }
    // Serves the notification daemon and records until cond holds (or the limit passes).
    bool serveUntil(const std::function<bool()>& cond, std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            daemon->pump();
            drain(capture, recorded);
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool exited(pid_t pid)
    {
        return serveUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(40));
    }
    // The code of the owner's question, from its text.
    static std::string codeIn(const std::string& body)
    {
        std::smatch m;
        return std::regex_search(body, m, std::regex("Code ([0-9]{6})")) ? m[1].str() : std::string();
    }
    // The owner allows the question about `mac` once the phone shows the same code.
    void allowWhenCodesMatch(const std::string& mac, const std::string& phone, const std::string& run)
    {
        size_t index = 0;
        ASSERT_TRUE(serveUntil(
            [&] {
                for (index = 0; index < daemon->shown().size(); ++index)
                    if (daemon->shown()[index].body.find(mac) != std::string::npos) return true;
                return false;
            },
            std::chrono::seconds(10)))
            << serviceLog();
        const std::string code = codeIn(daemon->shown()[index].body);
        ASSERT_EQ(code.size(), 6u) << daemon->shown()[index].body;
        ASSERT_TRUE(
            serveUntil([&] { return logOf(phone, run).find("compare with the PC: " + code) != std::string::npos; },
                       std::chrono::seconds(5)))
            << "the phone shows the owner's code " << code << "\n"
            << logOf(phone, run);
        daemon->click(daemon->shown()[index].id, "allow");
    }

    NetLab lab;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationDaemon> daemon;
    int capture = -1;
    std::vector<Recorded> recorded;
};

TEST_F(PairingLanTest, ARecordingForgingReplayingAttackerGetsNothingWhileAPairedPhoneKeepsWorking)
{
    const std::string phone = host(), attacker = host(), phone2 = host(), pc = host();
    ASSERT_TRUE(lab.link(phone, PHONE + "/24", pc, PC_FOR_PHONE + "/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(attacker, ATTACKER + "/24", pc, PC_FOR_ATTACKER + "/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(phone2, PHONE2 + "/24", pc, "10.97.3.1/24")) << lab.lastError();
    // The attacker hears every datagram (a shared Wi-Fi key lets every member read them all).
    ASSERT_TRUE(lab.runIn(pc, [&] { capture = packetSocket(); }));
    ASSERT_GE(capture, 0) << std::strerror(errno);
    ASSERT_GT(startService(pc), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The pairing: the owner compares the code the phone shows and allows.
    const pid_t pairing = startRemote(phone, "phone1", "pairing", MAC1, 9);
    ASSERT_GT(pairing, 0);
    allowWhenCodesMatch(MAC1, "phone1", "pairing");
    ASSERT_TRUE(exited(pairing));
    ASSERT_NE(logOf("phone1", "pairing").find("connection: session open"), std::string::npos)
        << logOf("phone1", "pairing");

    // A whole session, recorded too, with a tap on next before and after the attacks.
    const SkinPlace next = placeOf("button", "next");
    ASSERT_GT(next.x, 0);
    auto tap = [&](int atMs) {
        return std::to_string(atMs) + " tap " + std::to_string(next.x) + ' ' + std::to_string(next.y) + "\n";
    };
    const pid_t session = startRemote(phone, "phone1", "session", MAC1, 22, tap(2500) + tap(20000));
    ASSERT_GT(session, 0);
    // Each session has a port of its own, named in its confirmation; the phone sends from the same number.
    std::string sessionPort;
    const std::regex confirmed("send discovery " + std::regex_replace(PHONE, std::regex("\\."), "\\.") +
                               ":6633 \"connect;media;[0-9.]*;([0-9]+);");
    const std::string tappedTail = " \"media.next\\0\" (sealed";
    ASSERT_TRUE(serveUntil(
        [&] {
            const std::string log = serviceLog();
            std::smatch m;
            for (auto it = std::sregex_iterator(log.begin(), log.end(), confirmed); it != std::sregex_iterator(); ++it)
                sessionPort = (*it)[1].str();
            return !sessionPort.empty() && countOf(log, "recv command " + PHONE + ":" + sessionPort + tappedTail) == 1;
        },
        std::chrono::seconds(8)))
        << serviceLog();
    const std::string tapped = "recv command " + PHONE + ":" + sessionPort + tappedTail;
    const int port = std::stoi(sessionPort);
    const size_t asked = daemon->shown().size();

    // The MAC text copied, from the attacker's own address.
    int own = -1;
    ASSERT_TRUE(lab.runIn(attacker, [&] { own = boundAs(ATTACKER, 6633); }));
    ASSERT_GE(own, 0);
    for (int i = 0; i < 3; ++i) {
        sendBytes(own, PC_FOR_ATTACKER, 6633, "open;media;" + PC_FOR_ATTACKER + ";bada phone:" + MAC1 + ";" + '\0');
        serveUntil([] { return false; }, std::chrono::seconds(1));
    }
    // Forged from the phone's own address and ports: a command and both closes.
    drain(capture, recorded);
    std::map<uint16_t, int> spoofed;  // the phone's ports, each a socket of the attacker's bound to it
    spoofed[6633] = spoofed[static_cast<uint16_t>(port)] = -1;
    for (const Recorded& r : recorded)
        if (r.from == PHONE) spoofed[r.fromPort] = -1;
    ASSERT_TRUE(lab.runIn(phone, [&] {
        for (auto& [p, fd] : spoofed) fd = boundAs(PHONE, p);
    }));
    for (const auto& [p, fd] : spoofed) ASSERT_GE(fd, 0) << "port " << p;
    const int spoofedCommand = spoofed[static_cast<uint16_t>(port)];
    sendBytes(spoofedCommand, PC_FOR_PHONE, port, std::string("media.next") + '\0');
    sendBytes(spoofedCommand, PC_FOR_PHONE, port, std::string("media.close") + '\0');
    sendBytes(spoofed[6633], PC_FOR_PHONE, 6633, std::string("close;media;") + '\0');
    // Every datagram the phone sent, replayed from its address and ports, and from the attacker's.
    size_t replayed = 0;
    for (const Recorded& r : recorded) {
        if (r.from != PHONE) continue;
        sendBytes(spoofed[r.fromPort], r.to, r.toPort, r.payload);
        sendBytes(own, PC_FOR_ATTACKER, r.toPort, r.payload);
        ++replayed;
        if (replayed % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& entry : spoofed) ::close(entry.second);
    ::close(own);
    EXPECT_GT(replayed, 10u) << "the pairing and the session were recorded";
    // And every datagram the PC sent the phone, replayed to the phone from the
    // PC's address (another port: the phone hears any sender).
    int fromPc = -1;
    ASSERT_TRUE(lab.runIn(pc, [&] { fromPc = boundAs(PC_FOR_PHONE, 0); }));
    ASSERT_GE(fromPc, 0);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fromPc, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    const std::string replaySource = PC_FOR_PHONE + ":" + std::to_string(ntohs(bound.sin_port));
    size_t replayedToPhone = 0;
    for (const Recorded& r : recorded) {
        if (r.from != PC_FOR_PHONE || r.to != PHONE) continue;
        sendBytes(fromPc, r.to, r.toPort, r.payload);
        if (++replayedToPhone % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fromPc);
    EXPECT_GT(replayedToPhone, 10u);

    // A second phone pairs meanwhile.
    const pid_t second = startRemote(phone2, "phone2", "pairing", MAC2, 9);
    ASSERT_GT(second, 0);
    allowWhenCodesMatch(MAC2, "phone2", "pairing");
    ASSERT_TRUE(exited(second));
    ASSERT_TRUE(exited(session));
    ::close(capture);

    const std::string service = serviceLog(), phoneLog = logOf("phone1", "session");
    EXPECT_NE(logOf("phone2", "pairing").find("connection: session open"), std::string::npos)
        << logOf("phone2", "pairing");
    // The copied MAC text was refused and nobody asked the owner about it; the
    // replayed keyed open requests got a confirmation nobody can finish: no
    // session, no report.
    EXPECT_EQ(countOf(service, "the MAC text of a phone paired by key, without its key"), 3u) << service;
    EXPECT_EQ(service.find("send command " + ATTACKER), std::string::npos) << service;
    EXPECT_EQ(daemon->shown().size(), asked + 1) << "only the second phone was asked about";
    // The paired phone's session held, and the player obeyed its two taps only.
    // (A replayed offer from the PC's address makes the phone open its session
    // anew, as any offer from its service does: a fresh handshake, never a close.)
    EXPECT_GE(countOf(phoneLog, "connection: session open"), 1u) << phoneLog;
    EXPECT_EQ(phoneLog.find("connection: closed by"), std::string::npos) << phoneLog;
    EXPECT_EQ(countOf(service, tapped), 2u) << service;
    EXPECT_EQ(countOf(service, "plain command to a keyed session"), 2u) << service;
    EXPECT_NE(service.find("close of a keyed session without its seal"), std::string::npos) << service;
    // The phone read the replayed reports and opened none of them.
    EXPECT_GT(countOf(phoneLog, " recv " + replaySource + " "), 10u) << phoneLog;
    EXPECT_EQ(countOf(phoneLog, " recv sealed " + replaySource + " "), 0u) << phoneLog;
    EXPECT_GT(countOf(phoneLog, " recv sealed " + PC_FOR_PHONE + ":" + sessionPort + " "), 10u)
        << "the real reports open";
    const std::string dump = readFile(scratch / "phone1" / "screen.json");
    EXPECT_NE(dumpLine(dump, 200).find("\"current\": 2,"), std::string::npos) << "two tracks on\n" << dump;
    std::printf(
        "[ figures  ] replayed: %zu recorded datagrams of the phone (twice each), %zu of the PC's to the "
        "phone; none taken\n",
        replayed, replayedToPhone);
}

}  // namespace
