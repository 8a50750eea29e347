// Pairing by key on real interfaces. An attacker on the network records every
// datagram of a phone's pairing and of its whole session, then copies the
// phone's MAC text from its own address, forges commands and a close from the
// phone's own address and port, and replays everything it recorded; a second
// phone pairs meanwhile. The paired phone keeps its session throughout, the
// player obeys only its taps, and the owner is asked only about real phones.

#include <gtest/gtest.h>

#include <sys/wait.h>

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
#include "tests/support/HeadlessRemote.h"
#include "tests/support/PacketTap.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/UdpSocket.h"
#include "tests/support/bus/OwnerLabTest.h"

namespace fs = std::filesystem;
using namespace zimtest;
using Clock = std::chrono::steady_clock;

namespace {

const std::string MAC1 = "02:00:00:00:00:1a";
const std::string MAC2 = "02:00:00:00:00:2b";
const std::string PHONE = "10.97.1.2", PC_FOR_PHONE = "10.97.1.1";
const std::string ATTACKER = "10.97.2.2", PC_FOR_ATTACKER = "10.97.2.1";
const std::string PHONE2 = "10.97.3.2";

class PairingLanTest : public OwnerLabTest {
protected:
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
            capture->drain(recorded);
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

    std::unique_ptr<PacketTap> capture;
    std::vector<PacketTap::Datagram> recorded;
};

TEST_F(PairingLanTest, ARecordingForgingReplayingAttackerGetsNothingWhileAPairedPhoneKeepsWorking)
{
    const std::string phone = host(), attacker = host(), phone2 = host(), pc = host();
    ASSERT_TRUE(lab.link(phone, PHONE + "/24", pc, PC_FOR_PHONE + "/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(attacker, ATTACKER + "/24", pc, PC_FOR_ATTACKER + "/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(phone2, PHONE2 + "/24", pc, "10.97.3.1/24")) << lab.lastError();
    // The attacker hears every datagram (a shared Wi-Fi key lets every member read them all).
    ASSERT_TRUE(lab.runIn(pc, [&] { capture = std::make_unique<PacketTap>(); }));
    ASSERT_TRUE(capture->ok()) << std::strerror(errno);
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
    std::unique_ptr<UdpSocket> own;
    ASSERT_TRUE(lab.runIn(attacker, [&] { own = std::make_unique<UdpSocket>(ATTACKER, 6633); }));
    ASSERT_TRUE(own->ok());
    for (int i = 0; i < 3; ++i) {
        own->sendBytes(PC_FOR_ATTACKER, 6633, "open;media;" + PC_FOR_ATTACKER + ";bada phone:" + MAC1 + ";" + '\0');
        serveUntil([] { return false; }, std::chrono::seconds(1));
    }
    // Forged from the phone's own address and ports: a command and both closes.
    capture->drain(recorded);
    // The phone's ports, each a socket of the attacker's bound to it.
    std::map<uint16_t, std::unique_ptr<UdpSocket>> spoofed;
    spoofed[6633];
    spoofed[static_cast<uint16_t>(port)];
    for (const PacketTap::Datagram& r : recorded)
        if (r.from == PHONE) spoofed[r.fromPort];
    ASSERT_TRUE(lab.runIn(phone, [&] {
        for (auto& [p, socket] : spoofed) socket = std::make_unique<UdpSocket>(PHONE, p);
    }));
    for (const auto& [p, socket] : spoofed) ASSERT_TRUE(socket->ok()) << "port " << p;
    UdpSocket& spoofedCommand = *spoofed[static_cast<uint16_t>(port)];
    spoofedCommand.sendBytes(PC_FOR_PHONE, port, std::string("media.next") + '\0');
    spoofedCommand.sendBytes(PC_FOR_PHONE, port, std::string("media.close") + '\0');
    spoofed[6633]->sendBytes(PC_FOR_PHONE, 6633, std::string("close;media;") + '\0');
    // Every datagram the phone sent, replayed from its address and ports, and from the attacker's.
    size_t replayed = 0;
    for (const PacketTap::Datagram& r : recorded) {
        if (r.from != PHONE) continue;
        spoofed[r.fromPort]->sendBytes(r.to, r.toPort, r.payload);
        own->sendBytes(PC_FOR_ATTACKER, r.toPort, r.payload);
        ++replayed;
        if (replayed % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    spoofed.clear();
    own.reset();
    EXPECT_GT(replayed, 10u) << "the pairing and the session were recorded";
    // And every datagram the PC sent the phone, replayed to the phone from the
    // PC's address (another port: the phone hears any sender).
    std::unique_ptr<UdpSocket> fromPc;
    ASSERT_TRUE(lab.runIn(pc, [&] { fromPc = std::make_unique<UdpSocket>(PC_FOR_PHONE); }));
    ASSERT_TRUE(fromPc->ok());
    const std::string replaySource = PC_FOR_PHONE + ":" + std::to_string(fromPc->port());
    size_t replayedToPhone = 0;
    for (const PacketTap::Datagram& r : recorded) {
        if (r.from != PC_FOR_PHONE || r.to != PHONE) continue;
        fromPc->sendBytes(r.to, r.toPort, r.payload);
        if (++replayedToPhone % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fromPc.reset();
    EXPECT_GT(replayedToPhone, 10u);

    // A second phone pairs meanwhile.
    const pid_t second = startRemote(phone2, "phone2", "pairing", MAC2, 9);
    ASSERT_GT(second, 0);
    allowWhenCodesMatch(MAC2, "phone2", "pairing");
    ASSERT_TRUE(exited(second));
    ASSERT_TRUE(exited(session));
    capture.reset();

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
