// From a player's change to the phone: the time from a fake player's
// PropertiesChanged (Volume) on a private bus to the "media.volume" report
// datagram the real service sends to a phone socket on loopback. Prints the
// median and the 99th percentile; the target is a median under 2 ms. Then the
// service's peak memory with each player: the simulated one loads no D-Bus code.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/limits/PushPacer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLoop.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/UdpSocket.h"
#include "tests/support/bus/FakeMprisPlayer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zimtest::UdpSocket;

namespace {

const int ROUNDS = 200;
const std::string SERVICE_IP = "127.0.0.44";

// Waits for a datagram starting with prefix while the fake player answers calls.
bool await(UdpSocket& phone, zimtest::FakeMprisPlayer& player, const std::string& prefix, int ms)
{
    UdpSocket::Datagram d;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        player.pump();
        if (phone.receiveStartingWith(prefix, d, 1)) return true;
    }
    return false;
}

// The peak resident size of a process, from its status (kB; 0 when unknown).
long peakKb(pid_t pid)
{
    std::string status = zimtest::readFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// A simulated-player service, once it answers a search: its peak memory.
long simulatedPeakKb()
{
    int discovery = zimtest::freeUdpPort();
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    fs::path log = fs::temp_directory_path() / ("zim-bench-simulated-" + std::to_string(getpid()) + ".log");
    pid_t service = zimtest::spawn(
        zimtest::HeadlessService{
            .bind = SERVICE_IP, .discoveryPort = discovery, .commandPort = command, .extra = {"--paused"}}
            .args(),
        log);
    UdpSocket phone("127.0.0.1");
    UdpSocket::Datagram d;
    bool offered = false;
    for (int i = 0; i < 100 && !offered; ++i) {
        phone.sendText(SERVICE_IP, discovery, "search;media;");
        offered = phone.receiveStartingWith("server;", d, 20);
    }
    long kb = offered ? peakKb(service) : 0;
    zimtest::stop(service);
    fs::remove(log);
    return kb;
}

}  // namespace

int main()
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) {
        std::printf("skipped: %s\n", bus.why().c_str());
        return 0;
    }
    zimtest::FakeMprisPlayer player(bus.address(), "bench", "Bench Player");
    if (!player.ok()) {
        std::printf("no fake player: %s\n", player.why().c_str());
        return 1;
    }
    int discovery = zimtest::freeUdpPort();
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    fs::path log = fs::temp_directory_path() / ("zim-bench-service-" + std::to_string(getpid()) + ".log");
    pid_t service = zimtest::spawn(
        zimtest::HeadlessService{
            .player = "mpris", .bind = SERVICE_IP, .discoveryPort = discovery, .commandPort = command}
            .args(),
        log, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});

    UdpSocket phone("127.0.0.1");
    bool offered = false;
    for (int i = 0; i < 100 && !offered; ++i) {
        phone.sendText(SERVICE_IP, discovery, "search;media;");
        offered = await(phone, player, "server;", 20);
    }
    phone.sendText(SERVICE_IP, discovery, "open;media;" + SERVICE_IP + ";bench:m;");
    bool ready = offered && await(phone, player, "connect;", 1000);
    // Wait until the service follows the player, then start a session.
    for (int i = 0; ready && i < 100; ++i) {
        phone.sendText(SERVICE_IP, command, "media.init");
        if (await(phone, player, "media.app Bench Player", 20)) break;
        if (i == 99) ready = false;
    }
    if (!ready) {
        std::printf("the service did not answer (offered %d, status %d):\n%s\n", offered, zimtest::waitFor(service, 0),
                    zimtest::readFile(log).c_str());
        zimtest::stop(service);
        return 1;
    }
    phone.drain();
    long mprisKb = peakKb(service);

    std::vector<double> us;
    us.reserve(ROUNDS);
    for (int i = 0; i < ROUNDS; ++i) {
        auto start = Clock::now();
        player.setVolume((i % 100) / 100.0);
        // The report of this very change (each round sets another volume).
        if (!await(phone, player, "media.volume " + std::to_string(i % 100), 1000)) {
            std::printf("round %d: no report\n%s\n", i, zimtest::readFile(log).c_str());
            break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Reports of one kind are coalesced to a few a second: each round's change
        // is the first after a quiet interval, as a change from the PC's own player is.
        await(phone, player, "no such report", static_cast<int>(zimsvc::PushPacer::INTERVAL_MS));
    }
    zimtest::stop(service);
    fs::remove(log);
    if (us.empty()) return 1;
    std::sort(us.begin(), us.end());
    double median = us[us.size() / 2];
    double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    std::printf(
        "PropertiesChanged -> report datagram, %zu rounds: median %.0f us, p99 %.0f us, max %.0f us "
        "(target: median under 2000 us, %.1fx below)\n",
        us.size(), median, p99, us.back(), 2000.0 / median);
    long simulatedKb = simulatedPeakKb();
    if (simulatedKb > 0 && mprisKb > 0)
        std::printf("service peak memory (VmHWM): simulated player %ld kB, mpris player %ld kB (%.2fx)\n", simulatedKb,
                    mprisKb, static_cast<double>(simulatedKb) / static_cast<double>(mprisKb));
    return 0;
}
