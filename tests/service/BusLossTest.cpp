// The service outlives its session bus: when the bus dies under it, every phone
// is told there is no player and the service keeps running; when a bus is back
// at the same address, the service finds it and its players again.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLoop.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/UdpSocket.h"
#include "tests/support/bus/FakeMprisPlayer.h"

namespace fs = std::filesystem;
using zimtest::FakeMprisPlayer;
using zimtest::UdpSocket;

namespace {

const std::string SERVICE_IP = "127.0.0.64";

TEST(ServiceBusLoss, PhonesHearOfNoPlayerAndTheServiceReconnects)
{
    const fs::path dir = zimtest::processScratch();
    zimtest::PrivateBus bus(false, (dir / "bus").string());
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    auto player = std::make_unique<FakeMprisPlayer>(bus.address(), "fake", "Fake Player");
    ASSERT_TRUE(player->ok()) << player->why();

    int discovery = zimtest::freeUdpPort();
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    const fs::path log = dir / "service.log";
    pid_t service = zimtest::spawn(
        zimtest::HeadlessService{
            .player = "mpris", .bind = SERVICE_IP, .discoveryPort = discovery, .commandPort = command}
            .args(),
        log, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_GT(service, 0);

    // Waits for a report while the fake player (if any) answers the service.
    UdpSocket phone("127.0.0.1");
    ASSERT_TRUE(phone.ok());
    auto heard = [&](const std::string& text, int ms) {
        UdpSocket::Datagram d;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (player) player->pump();
            if (phone.receive(d, 5) && d.text() == text) return true;
        }
        return false;
    };
    UdpSocket::Datagram connect;
    for (int i = 0; i < 50 && connect.bytes.empty(); ++i) {
        phone.sendText(SERVICE_IP, discovery, "open;media;" + SERVICE_IP + ";bada phone:m;");
        phone.receiveStartingWith("connect;", connect, 100);
    }
    ASSERT_FALSE(connect.bytes.empty()) << zimtest::readFile(log);
    // The phone's commands go to the port the confirmation named.
    command = zimtest::confirmedPort(connect.text());
    ASSERT_GT(command, 0) << connect.text();
    phone.sendText(SERVICE_IP, command, "media.init " + SERVICE_IP);
    ASSERT_TRUE(heard("media.app Fake Player", 3000)) << zimtest::readFile(log);

    // The bus dies, and the player with it.
    auto lostAt = std::chrono::steady_clock::now();
    player.reset();
    bus.kill();
    EXPECT_TRUE(heard("media.app no player", 3000)) << zimtest::readFile(log);
    EXPECT_EQ(waitpid(service, nullptr, WNOHANG), 0) << "the service runs on\n" << zimtest::readFile(log);
    phone.sendText(SERVICE_IP, command, "media.init");
    EXPECT_TRUE(heard("media.app no player", 1000)) << "and still answers";

    // A bus comes back at the same address, then a player on it.
    ASSERT_TRUE(bus.start()) << bus.why();
    player = std::make_unique<FakeMprisPlayer>(bus.address(), "fake", "Fake Again");
    ASSERT_TRUE(player->ok()) << player->why();
    EXPECT_TRUE(heard("media.app Fake Again", 20000)) << zimtest::readFile(log);
    std::printf(
        "bus back to player reported: %lld ms after the loss\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lostAt).count()));
    phone.sendText(SERVICE_IP, command, "media.next");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (player->calls().empty() && std::chrono::steady_clock::now() < end) heard("", 5);
    EXPECT_EQ(player->calls(), std::vector<std::string>{"Next"});

    int status = zimtest::stop(service);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << zimtest::readFile(log);
    EXPECT_NE(zimtest::readFile(log).find("lost the D-Bus session bus"), std::string::npos);
}

}  // namespace
