// The service program listening on every interface (its default): the offer and
// the confirmation name the address the phone sent to, and replies come back from
// that address, unicast to the sender. Different 127.x addresses stand in for the
// interfaces of a LAN machine.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLoop.h"
#include "tests/support/UdpSocket.h"

namespace fs = std::filesystem;
using zimtest::UdpSocket;

namespace {

class ServiceProcess {
public:
    explicit ServiceProcess(std::vector<std::string> extra = {})
        : m_log(zimtest::processScratch() / ("service-" + std::to_string(++s_started) + ".log"))
    {
        discoveryPort = zimtest::freeUdpPort();
        do commandPort = zimtest::freeUdpPort();
        while (commandPort == discoveryPort);
        m_pid = zimtest::spawn(
            zimtest::HeadlessService{.discoveryPort = discoveryPort, .commandPort = commandPort, .extra = extra}.args(),
            m_log);
    }
    ~ServiceProcess()
    {
        zimtest::stop(m_pid);
        fs::remove(m_log);
    }
    // Asks until the service answers (it needs a moment to bind).
    bool offers(UdpSocket& phone, const std::string& address, UdpSocket::Datagram& offer)
    {
        for (int i = 0; i < 50; ++i) {
            phone.sendText(address, discoveryPort, "search;media;");
            if (phone.receiveStartingWith("server;", offer, 100)) return true;
        }
        return false;
    }
    std::string log() const { return zimtest::readFile(m_log); }
    void signal(int sig) const { kill(m_pid, sig); }
    // Waits (boundedly) for the log to hold this text.
    bool logs(const std::string& text) const
    {
        for (int i = 0; i < 300; ++i) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int discoveryPort = 0;
    int commandPort = 0;

private:
    static inline int s_started = 0;  // log names within the process's scratch folder
    fs::path m_log;
    pid_t m_pid = -1;
};

TEST(ServiceListen, OffersTheAddressThePhoneReachedAndRepliesFromIt)
{
    ServiceProcess service;
    UdpSocket phone("127.0.0.1");
    ASSERT_TRUE(phone.ok());
    UdpSocket::Datagram got;
    ASSERT_TRUE(service.offers(phone, "127.0.0.7", got)) << service.log();

    std::string sessionPort;
    for (const std::string address : {"127.0.0.7", "127.0.0.9"}) {
        phone.drain();
        ASSERT_TRUE(service.offers(phone, address, got)) << address;
        EXPECT_EQ(got.text(), "server;media;" + address + ";");
        EXPECT_EQ(got.from, address) << "the reply leaves from the address the phone sent to";
        EXPECT_EQ(got.fromPort, service.discoveryPort);

        // The confirmation names the session's own port; the second open of a
        // session in use names the same one.
        phone.sendText(address, service.discoveryPort, "open;media;" + address + ";bada phone:m;");
        ASSERT_TRUE(phone.receiveStartingWith("connect;", got)) << address;
        const std::string prefix = "connect;media;" + address + ";";
        ASSERT_EQ(got.text().rfind(prefix, 0), 0u) << got.text();
        const std::string port = got.text().substr(prefix.size(), got.text().size() - prefix.size() - 1);
        EXPECT_NE(port, std::to_string(service.commandPort));
        if (sessionPort.empty()) sessionPort = port;
        EXPECT_EQ(port, sessionPort);

        UdpSocket command("127.0.0.1", std::stoi(port));
        if (address == "127.0.0.7") {
            // On the service's one command port the session's commands do not count.
            command.sendText(address, service.commandPort, "media.init " + address);
            EXPECT_FALSE(command.receive(got, 300)) << got.text();
        }
        command.sendText(address, std::stoi(port), "media.init " + address);
        ASSERT_TRUE(command.receive(got)) << address;
        EXPECT_EQ(got.text(), "media.app Stand-in Player");
        EXPECT_EQ(got.from, address);
        EXPECT_EQ(got.fromPort, std::stoi(port)) << "from the port the phone sends to";
    }
}

TEST(ServiceListen, BoundToOneAddressItAnswersOnlyThere)
{
    ServiceProcess service({"--bind", "127.0.0.5"});
    UdpSocket phone("127.0.0.1");
    UdpSocket::Datagram got;
    ASSERT_TRUE(service.offers(phone, "127.0.0.5", got)) << service.log();
    EXPECT_EQ(got.text(), "server;media;127.0.0.5;");
    // Silence can only be shown by waiting: 300 ms without a datagram counts as no answer.
    phone.sendText("127.0.0.6", service.discoveryPort, "search;media;");
    EXPECT_FALSE(phone.receive(got, 300)) << got.text();

    // Junk costs one line in the log, and the service goes on answering.
    phone.sendBytes("127.0.0.5", service.discoveryPort, std::string(3000, 'x'));
    // The text has ten characters and the log is expected to count 11 bytes, because the closing
    // zero byte is sent too.
    phone.sendText("127.0.0.5", service.commandPort, "media.play");  // no session opened
    ASSERT_TRUE(service.offers(phone, "127.0.0.5", got));
    std::string log;
    // The log is written by another process, so it is reread for about a second (100 tries of 10
    // ms). Waiting for the command line is enough: the junk on the discovery port was queued ahead
    // of the search that has just been answered.
    for (int i = 0; i < 100 && log.find("command datagram") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = service.log();
    }
    EXPECT_NE(log.find("dropped 3000-byte discovery datagram from 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("dropped 11-byte command datagram from 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find(": no open session from this host\n"), std::string::npos) << log;
}

TEST(ServiceListen, APhoneWithoutASessionIsToldFromTheDiscoveryPortAtMostOnceASecond)
{
    ServiceProcess service;
    UdpSocket probe("127.0.0.1");
    UdpSocket::Datagram got;
    ASSERT_TRUE(service.offers(probe, "127.0.0.7", got)) << service.log();
    // A phone on 127.0.0.3 whose session the service does not know (it restarted).
    UdpSocket phone("127.0.0.3", service.discoveryPort), command("127.0.0.3");
    // The phone's socket uses the service's discovery port number because the close goes to that
    // port on the sender's host, not to the port the command came from.
    ASSERT_TRUE(phone.ok() && command.ok());

    command.sendText("127.0.0.7", service.commandPort, "media.next");
    ASSERT_TRUE(phone.receive(got)) << service.log();
    const auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(got.text(), "close;media;");
    EXPECT_EQ(got.from, "127.0.0.7") << "from the address the phone sent to";
    EXPECT_EQ(got.fromPort, service.discoveryPort) << "from the discovery socket";

    // Taps every 50 ms for 1.5 s: one more close, a second after the first.
    int more = 0;
    // Starting at first means that if no second close comes, the gap is zero and the last check
    // fails as well.
    auto at = first;
    while (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(1500)) {
        command.sendText("127.0.0.7", service.commandPort, "media.next");
        if (phone.receive(got, 50)) {
            ++more;
            at = std::chrono::steady_clock::now();
        }
    }
    // A late reply to the last tap still counts. The wait ends about 1.7 s after the first close,
    // before a third would be due at 2 s.
    if (phone.receive(got, 200)) ++more;
    EXPECT_EQ(more, 1) << service.log();
    // The clock starts when the first close is received, a little after it was sent, so the
    // measured gap may fall somewhat short of 1000 ms.
    EXPECT_GE(at - first, std::chrono::milliseconds(900));
}

// SIGUSR1 ends every session, as the help says, and the log says so: each
// phone is told on both its ports and may open a new session.
TEST(ServiceListen, SigusrOneEndsEverySessionAndSaysSo)
{
    ServiceProcess service({"--bind", "127.0.0.8"});
    UdpSocket phone("127.0.0.1"), command("127.0.0.1");
    ASSERT_TRUE(phone.ok() && command.ok());
    UdpSocket::Datagram got;
    ASSERT_TRUE(service.offers(phone, "127.0.0.8", got)) << service.log();
    phone.sendText("127.0.0.8", service.discoveryPort, "open;media;127.0.0.8;bada phone:m;");
    ASSERT_TRUE(phone.receiveStartingWith("connect;", got)) << service.log();
    // connect;media;<address>;<command port>;
    const std::string text = got.text();
    const size_t end = text.rfind(';');
    const size_t start = text.rfind(';', end - 1) + 1;
    const int commandPort = std::stoi(text.substr(start, end - start));
    command.sendText("127.0.0.8", commandPort, "media.init 127.0.0.8");
    ASSERT_TRUE(command.receiveStartingWith("media.app", got)) << service.log();

    service.signal(SIGUSR1);
    EXPECT_TRUE(command.receiveStartingWith("media.close", got, 3000)) << service.log();
    EXPECT_TRUE(phone.receiveStartingWith("close;media;", got, 3000)) << service.log();
    EXPECT_TRUE(service.logs("SIGUSR1: ended every session (1 phone told)")) << service.log();
    // The service runs on, and the phone may come back.
    phone.sendText("127.0.0.8", service.discoveryPort, "open;media;127.0.0.8;bada phone:m;");
    EXPECT_TRUE(phone.receiveStartingWith("connect;", got, 3000)) << service.log();
}

}  // namespace
