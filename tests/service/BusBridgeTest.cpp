// The D-Bus libraries come only with the bridge module: a service driving the
// simulated player maps none of them, one driving MPRIS loads the bridge, found
// relative to the executable wherever the tree was installed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/bridge/BusBridgeLoader.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/NetLoop.h"
#include "tests/support/PrivateBus.h"

namespace fs = std::filesystem;

namespace {

// Starts the service as a child process, from the build tree or from a copied install tree, and
// looks at how it came up. One helper does each run: it polls the log for the start line, takes
// the memory map while the process lives, then stops it. The first test searches those maps for
// library names, the second cares whether the process stayed up and how it ended if not. Both need
// a private bus and are skipped without one.
const fs::path BUILT = fs::path(ZIM_BINARY_DIR) / "zim-media-service";
const fs::path BRIDGE = fs::path(ZIM_BINARY_DIR) / zimsvc::BusBridgeLoader::FILE_NAME;

// Runs the service until its start line is logged (or it ended); its memory
// map then, and its log. `player` empty: no --player, the service's own pick.
struct ServiceRun {
    std::string maps;
    std::string log;
    // Stays false only on the early return, when the process ended by itself; maps is empty then.
    bool running = false;
    // A raw wait status, to be read with WIFEXITED and WEXITSTATUS: from waitpid if the process
    // ended by itself, otherwise from stopping it.
    int status = -1;
};

ServiceRun runService(const fs::path& program, const std::string& player, const fs::path& log,
                      const std::string& busAddress)
{
    int discovery = zimtest::freeUdpPort();
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    std::vector<std::string> args = {
        program.string(),          "--bind",         "127.0.0.65",           "--discovery-port",
        std::to_string(discovery), "--command-port", std::to_string(command)};
    if (!player.empty()) args.insert(args.begin() + 1, {"--player", player});
    pid_t pid = zimtest::spawn(args, log, {"DBUS_SESSION_BUS_ADDRESS=" + busAddress});
    ServiceRun r;
    for (int i = 0; i < 500; ++i) {
        r.log = zimtest::readFile(log);
        if (r.log.find("listening on") != std::string::npos) break;
        if (waitpid(pid, &r.status, WNOHANG) == pid) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.maps = zimtest::readFile("/proc/" + std::to_string(pid) + "/maps");
    r.running = true;
    r.status = zimtest::stop(pid);
    return r;
}

// Matches part of a mapped file's path, so "libsystemd" also finds a name with a version after it.
// An empty map gives false for every library.
bool maps(const ServiceRun& r, const std::string& library) { return r.maps.find(library) != std::string::npos; }

TEST(ServiceBusBridge, OnlyTheMprisPlayerLoadsTheDbusLibraries)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    const fs::path dir = zimtest::processScratch();

    ServiceRun simulated = runService(BUILT, "simulated", dir / "simulated.log", bus.address());
    // Must be fatal: after an early exit the map is empty, and the three checks for absence would
    // pass without proving anything.
    ASSERT_TRUE(simulated.running) << simulated.log;
    EXPECT_FALSE(maps(simulated, "libsdbus-c++")) << simulated.maps;
    EXPECT_FALSE(maps(simulated, "libsystemd")) << simulated.maps;
    EXPECT_FALSE(maps(simulated, zimsvc::BusBridgeLoader::FILE_NAME)) << simulated.maps;

    ServiceRun mpris = runService(BUILT, "mpris", dir / "mpris.log", bus.address());
    ASSERT_TRUE(mpris.running) << mpris.log;
    EXPECT_TRUE(maps(mpris, zimsvc::BusBridgeLoader::FILE_NAME)) << mpris.maps;
    EXPECT_TRUE(maps(mpris, "libsdbus-c++")) << mpris.maps;
}

// Trees laid out as installing lays them out, under prefixes of their own.
TEST(ServiceBusBridge, FoundBesideTheInstalledExecutableFromAnyPrefix)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    const fs::path dir = zimtest::processScratch();
    const struct {
        const char* what;
        const char* bridgeAt;  // relative to the prefix, nullptr: not installed
        bool starts;
    } rows[] = {
        {"installed tree", "lib/zim-media-service", true},
        {"bridge missing", nullptr, false},
        {"bridge somewhere else", "lib", false},
    };
    int n = 0;
    for (const auto& r : rows) {
        // A new prefix for each row, so the bridge installed for the first cannot be found by the
        // second, which has none.
        const fs::path prefix = dir / ("prefix-" + std::to_string(++n));
        fs::create_directories(prefix / "bin");
        fs::copy_file(BUILT, prefix / "bin/zim-media-service", fs::copy_options::overwrite_existing);
        if (r.bridgeAt) {
            fs::create_directories(prefix / r.bridgeAt);
            // The first row puts the bridge in prefix-1/lib/zim-media-service, the third in
            // prefix-3/lib, one directory too high, where it must not be picked up.
            fs::copy_file(BRIDGE, prefix / r.bridgeAt / BRIDGE.filename(), fs::copy_options::overwrite_existing);
        }
        ServiceRun got = runService(prefix / "bin/zim-media-service", "mpris", prefix / "service.log", bus.address());
        EXPECT_EQ(got.running, r.starts) << r.what << "\n" << got.log;
        if (!r.starts) {
            // WIFEXITED comes first, since death by a signal carries no exit code; a missing
            // bridge has to end in an orderly exit with 1.
            EXPECT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 1) << r.what;
            // One newline means exactly one line of log, which the next check ties to the bridge.
            EXPECT_EQ(std::count(got.log.begin(), got.log.end(), '\n'), 1) << r.what << "\n" << got.log;
            EXPECT_NE(got.log.find("D-Bus bridge"), std::string::npos) << r.what << "\n" << got.log;
        }
        // Without the bridge the simulated player runs all the same.
        EXPECT_TRUE(
            runService(prefix / "bin/zim-media-service", "simulated", prefix / "simulated.log", bus.address()).running)
            << r.what;
    }
}

// What the phones will control is said at start; the stand-in the service
// falls back to without a session bus is said loudly, with why and the way out.
// Asked for by name, MPRIS without a bus is refused rather than faked.
TEST(ServiceBusBridge, TheStartSaysWhichPlayerItDrivesAndWhy)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    const fs::path dir = zimtest::processScratch();
    const std::string deadBus = "unix:path=" + (dir / "no-bus-here").string();
    const struct {
        const char* what;
        const char* player;
        std::string busAddress;
        bool runs;
        const char* said;
    } rows[] = {
        {"default with a bus", "", bus.address(), true,
         "zim-media-service: driving this PC's media players over D-Bus"},
        {"default without a bus", "", "", true,
         "zim-media-service: warning: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is empty): driving the "
         "stand-in player"},
        {"the stand-in asked for", "simulated", "", true,
         "zim-media-service: driving the stand-in player and its built-in tracks (--player simulated)"},
        {"MPRIS asked for, no bus there", "mpris", deadBus, false, "zim-media-service: error: no D-Bus session bus"},
    };
    int n = 0;
    for (const auto& r : rows) {
        ServiceRun got = runService(BUILT, r.player, dir / ("start-" + std::to_string(++n) + ".log"), r.busAddress);
        EXPECT_EQ(got.running, r.runs) << r.what << "\n" << got.log;
        EXPECT_NE(got.log.find(r.said), std::string::npos) << r.what << "\n" << got.log;
        if (!r.runs) {
            EXPECT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 1) << r.what;
        }
    }
}

}  // namespace
