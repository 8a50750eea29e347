// One service per pair of ports: a second one started on the same ports says in
// one line that a service already runs and exits 1, the first keeps answering,
// and a service started again after the first stopped takes the ports at once.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLoop.h"
#include "tests/support/UdpSocket.h"

namespace fs = std::filesystem;
using zimtest::UdpSocket;

namespace {

struct Ports {
    int discovery = zimtest::freeUdpPort();
    int command = 0;
    Ports()
    {
        do command = zimtest::freeUdpPort();
        while (command == discovery);
    }
};

pid_t startService(const Ports& ports, const std::string& bind, const fs::path& log)
{
    return zimtest::spawn(
        zimtest::HeadlessService{.bind = bind, .discoveryPort = ports.discovery, .commandPort = ports.command}.args(),
        log);
}

bool answers(UdpSocket& phone, const std::string& address, int port)
{
    UdpSocket::Datagram offer;
    for (int i = 0; i < 50; ++i) {
        phone.sendText(address, port, "search;media;");
        if (phone.receiveStartingWith("server;", offer, 100)) return true;
    }
    return false;
}

TEST(ServiceDoubleStart, TheSecondServiceOnThePortsSaysSoAndExits)
{
    const fs::path dir = zimtest::processScratch();
    Ports ports;
    UdpSocket phone("127.0.0.1");
    ASSERT_TRUE(phone.ok());
    pid_t first = startService(ports, "127.0.0.61", dir / "first.log");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(answers(phone, "127.0.0.61", ports.discovery)) << zimtest::readFile(dir / "first.log");

    // On the same address, and on another one of this host: the ports are the service's.
    for (const std::string bind : {"127.0.0.61", "127.0.0.62"}) {
        const fs::path log = dir / ("second-" + bind + ".log");
        int status = zimtest::waitFor(startService(ports, bind, log), 10);
        ASSERT_TRUE(WIFEXITED(status)) << bind;
        EXPECT_EQ(WEXITSTATUS(status), 1) << bind;
        EXPECT_EQ(zimtest::readFile(log), "zim-media-service: error: a service already runs on port " +
                                              std::to_string(ports.discovery) +
                                              "; stop it first, or give it other ports\n")
            << bind;
    }
    phone.drain();
    EXPECT_TRUE(answers(phone, "127.0.0.61", ports.discovery)) << "the first one still answers";

    // Stopped, it leaves nothing behind: the next one binds at once.
    EXPECT_EQ(zimtest::stop(first), 0);
    pid_t again = startService(ports, "127.0.0.61", dir / "again.log");
    ASSERT_GT(again, 0);
    phone.drain();
    EXPECT_TRUE(answers(phone, "127.0.0.61", ports.discovery)) << zimtest::readFile(dir / "again.log");
    zimtest::stop(again);
}

}  // namespace
