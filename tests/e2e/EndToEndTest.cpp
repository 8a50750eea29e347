// The real remote, headless, against the real stand-in service on loopback:
// what crosses the wire and what the screen shows after a tap on next and a
// drag of the volume slider.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/FakeMprisPlayer.h"
#include "tests/support/PrivateBus.h"

namespace fs = std::filesystem;
using zimtest::readFile;
using zimtest::spawn;
using zimtest::waitFor;
using zimtest::dumpLine;
using zimtest::placeOf;
using zimtest::SkinPlace;

namespace {

// Not the demo's address, so a `make run` left open does not answer for it.
const std::string SERVICE_IP = "127.0.0.42";

// The remote, headless for five seconds, replaying dir/script.txt against the
// service at serviceIp; it leaves screen.png, screen.json and remote.log in dir.
pid_t startRemote(const fs::path& dir, const std::string& serviceIp)
{
    const fs::path bin(ZIM_BINARY_DIR);
    return spawn({(bin / "zimcontrol").string(), "--headless", "--res", (fs::path(ZIM_SOURCE_DIR) / "res").string(),
                  "--home", (dir / "home").string(), "--local-ip", "127.0.0.1", "--broadcast-redirect", serviceIp,
                  "--run-for", "5", "--answer", "no", "--input-script", (dir / "script.txt").string(),
                  "--screenshot", (dir / "screen.png").string(), "--dump-screen", (dir / "screen.json").string()},
                 dir / "remote.log");
}

TEST(EndToEnd, RemoteFindsTheServiceAndControlsIt)
{
    fs::path dir = fs::temp_directory_path() / ("zim-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir / "home");
    const fs::path bin(ZIM_BINARY_DIR);

    SkinPlace next = placeOf("button", "next");
    SkinPlace volume = placeOf("slider", "volume");
    ASSERT_GT(next.x, 0);
    ASSERT_GT(volume.moveX, 0);
    const int volumeTo = volume.x + volume.moveX / 4;  // three quarters of the travel
    std::ofstream(dir / "script.txt") << "# tap next once connected, then drag the volume\n"
                                      << "2500 tap " << next.x << ' ' << next.y << "\n"
                                      << "3000 drag " << volume.x - volume.moveX / 4 << ' ' << volume.y << ' '
                                      << volumeTo << ' ' << volume.y << " 300\n";

    pid_t service = spawn({(bin / "zim-media-service").string(), "--player", "simulated", "--bind", SERVICE_IP, "--log"}, dir / "service.log");
    ASSERT_GT(service, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t remote = startRemote(dir, SERVICE_IP);
    ASSERT_GT(remote, 0);
    int status = waitFor(remote, 60);
    kill(service, SIGTERM);
    waitFor(service, 10);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(dir / "remote.log");
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir / "remote.log");

    // The wire, as the service logged what it received.
    const std::string wire = readFile(dir / "service.log");
    for (const std::string& expected :
         {std::string("recv discovery 127.0.0.1:6633 \"search;media;\\0\""),
          std::string("recv discovery 127.0.0.1:6633 \"open;media;") + SERVICE_IP + ";bada phone:",
          std::string("\"media.init ") + SERVICE_IP + "\\0\"", std::string("\"media.get_complete nolist\\0\""),
          std::string("\"media.get_shortlist 14\\0\""), std::string("recv command 127.0.0.1:6634 \"media.next\\0\""),
          std::string("recv command 127.0.0.1:6634 \"media.set_volume ")})
        EXPECT_NE(wire.find(expected), std::string::npos) << expected << "\n" << wire;

    // The screen after the tap on next: the second track's title on two lines,
    // the playlist marking it, the volume where the finger let go.
    const std::string dump = readFile(dir / "screen.json");
    const std::string title = dumpLine(dump, 101);
    EXPECT_NE(title.find("\"centre\": \""), std::string::npos) << dump;
    EXPECT_NE(title.find("\\n"), std::string::npos) << title;
    EXPECT_EQ(title.find("connecting"), std::string::npos) << title;
    EXPECT_NE(dumpLine(dump, 2).find("\"on\": true"), std::string::npos) << "home button lit once connected";
    const std::string list = dumpLine(dump, 200);
    EXPECT_NE(list.find("\"current\": 1,"), std::string::npos) << list;
    const std::string vol = dumpLine(dump, 21);
    size_t at = vol.find("\"value\": ");
    ASSERT_NE(at, std::string::npos) << dump;
    double value = std::stod(vol.substr(at + 9));
    EXPECT_NEAR(value, 0.75, 0.02) << vol;
    EXPECT_GT(fs::file_size(dir / "screen.png"), 1000u);
    fs::remove_all(dir);
}

// The same remote against the service driving a player over MPRIS: the fake
// player on a private bus stands in for the PC's media player.
TEST(EndToEnd, RemoteDrivesAnMprisPlayerThroughTheService)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    zimtest::FakeMprisPlayer player(bus.address(), "fake", "Fake Player");
    ASSERT_TRUE(player.ok()) << player.why();
    player.setTrack({"/t/1", "Harbour Lights", {"The Lanterns"}, "", 200'000'000});
    player.setStatus("Playing");

    const std::string serviceIp = "127.0.0.43";
    fs::path dir = fs::temp_directory_path() / ("zim-e2e-mpris-" + std::to_string(getpid()));
    fs::create_directories(dir / "home");
    SkinPlace next = placeOf("button", "next");
    ASSERT_GT(next.x, 0);
    std::ofstream(dir / "script.txt") << "2500 tap " << next.x << ' ' << next.y << "\n";

    pid_t service = spawn({(fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(), "--player", "mpris",
                           "--bind", serviceIp, "--log"},
                          dir / "service.log", {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_GT(service, 0);
    // The player answers the service while the remote runs; on Next it moves on,
    // as a real player would, and announces its new title.
    auto pumpFor = [&](int ms) {
        for (int i = 0; i < ms / 5; ++i) {
            player.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    pumpFor(300);
    pid_t remote = startRemote(dir, serviceIp);
    ASSERT_GT(remote, 0);
    bool nextSeen = false;
    int status = 0;
    for (int i = 0; i < 60 * 200; ++i) {
        pumpFor(5);
        if (!nextSeen && std::find(player.calls().begin(), player.calls().end(), "Next") != player.calls().end()) {
            nextSeen = true;
            player.setTrack({"/t/2", "Paper Boats", {"Mira Calloway"}, "", 187'000'000});
        }
        if (waitpid(remote, &status, WNOHANG) == remote) break;
    }
    zimtest::stop(service);
    EXPECT_TRUE(nextSeen) << zimtest::readFile(dir / "service.log");
    ASSERT_TRUE(WIFEXITED(status)) << readFile(dir / "remote.log");

    const std::string dump = readFile(dir / "screen.json");
    EXPECT_NE(dumpLine(dump, 101).find("Mira Calloway\\nPaper Boats"), std::string::npos) << dump;
    EXPECT_NE(dumpLine(dump, 100).find("Fake Player"), std::string::npos) << dumpLine(dump, 100);
    fs::remove_all(dir);
}

}  // namespace
