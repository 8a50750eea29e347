// The real remote, headless, against the real stand-in service on loopback:
// what crosses the wire and what the screen shows after a tap on next, a
// drag of the volume slider and a tap on pause; the last frame (painted with
// the test font) must show what the screen dump says.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/UdpSocket.h"
#include "tests/support/bus/FakeMprisPlayer.h"
#include "tests/support/frames/FrameCheck.h"

namespace fs = std::filesystem;
using zimtest::dumpLine;
using zimtest::placeOf;
using zimtest::readFile;
using zimtest::SkinPlace;
using zimtest::spawn;
using zimtest::waitFor;

namespace {

// Not the demo's address, so a `make run` left open does not answer for it.
const std::string SERVICE_IP = "127.0.0.42";

// The remote, headless for five seconds, replaying dir/script.txt against the
// service at serviceIp; it leaves screen.png, screen.json and remote.log in dir.
pid_t startRemote(const fs::path& dir, const std::string& serviceIp)
{
    const fs::path bin(ZIM_BINARY_DIR);
    return spawn({(bin / "zimcontrol").string(),
                  "--headless",
                  "--res",
                  (fs::path(ZIM_SOURCE_DIR) / "res").string(),
                  "--home",
                  (dir / "home").string(),
                  "--local-ip",
                  "127.0.0.1",
                  "--broadcast-redirect",
                  serviceIp,
                  "--run-for",
                  "5",
                  "--answer",
                  "no",
                  "--test-font",
                  "--input-script",
                  (dir / "script.txt").string(),
                  "--screenshot",
                  (dir / "screen.png").string(),
                  "--dump-screen",
                  (dir / "screen.json").string()},
                 dir / "remote.log");
}

class EndToEnd : public zimtest::DeviceTest {};  // for its scratch folder

TEST_F(EndToEnd, RemoteFindsTheServiceAndControlsIt)
{
    const fs::path dir = scratch;
    const fs::path bin(ZIM_BINARY_DIR);

    SkinPlace next = placeOf("button", "next");
    SkinPlace volume = placeOf("slider", "volume");
    SkinPlace play = placeOf("button", "play");
    ASSERT_GT(next.x, 0);
    ASSERT_GT(play.x, 0);
    ASSERT_GT(volume.moveX, 0);
    const int volumeTo = volume.x + volume.moveX / 4;  // three quarters of the travel
    std::ofstream(dir / "script.txt") << "# tap next once connected, then drag the volume\n"
                                      << "2500 tap " << next.x << ' ' << next.y << "\n"
                                      << "3000 drag " << volume.x - volume.moveX / 4 << ' ' << volume.y << ' '
                                      << volumeTo << ' ' << volume.y << " 300\n"
                                      << "# pause, so that no report comes after the last frame\n"
                                      << "3800 tap " << play.x << ' ' << play.y << "\n";

    pid_t service = spawn(zimtest::HeadlessService{.bind = SERVICE_IP, .log = true}.args(), dir / "service.log");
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
    // The remote's datagrams from any port: beside the service on its PC the
    // remote leaves the service's ports to it and sends from free ones.
    for (const std::string& expected :
         {std::string(" \"search;media;\\0\""), std::string(" \"open;media;") + SERVICE_IP + ";bada phone:",
          std::string("\"media.init ") + SERVICE_IP + "\\0\"", std::string("\"media.get_complete nolist\\0\""),
          std::string("\"media.get_shortlist 14\\0\""), std::string(" \"media.next\\0\""),
          std::string(" \"media.play\\0\""), std::string(" \"media.set_volume ")})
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
    EXPECT_NE(dumpLine(dump, 10).find("\"on\": false"), std::string::npos) << "play button off once paused";
    // Items as the service names them: nothing added in front or behind.
    EXPECT_EQ(list.find("[\" "), std::string::npos) << list;
    EXPECT_EQ(list.find(", \" "), std::string::npos) << list;
    EXPECT_EQ(list.find(" \","), std::string::npos) << list;
    EXPECT_EQ(list.find(" \"]"), std::string::npos) << list;

    // The frame as the user saw it last, region by region against the dump.
    const zimtest::Frame frame = zimtest::readPng((dir / "screen.png").string());
    const fs::path res = fs::path(ZIM_SOURCE_DIR) / "res";
    EXPECT_EQ(zimtest::frameMismatches(frame, dump, (res / "classic/skin.txt").string(), res.string()),
              std::vector<std::string>{});
}

// The same remote against the service driving a player over MPRIS: the fake
// player on a private bus stands in for the PC's media player.
TEST_F(EndToEnd, RemoteDrivesAnMprisPlayerThroughTheService)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    zimtest::FakeMprisPlayer player(bus.address(), "fake", "Fake Player");
    ASSERT_TRUE(player.ok()) << player.why();
    player.setTrack({"/t/1", "Harbour Lights", {"The Lanterns"}, "", 200'000'000});
    player.setStatus("Playing");

    const std::string serviceIp = "127.0.0.43";
    const fs::path dir = scratch;
    SkinPlace next = placeOf("button", "next");
    ASSERT_GT(next.x, 0);
    std::ofstream(dir / "script.txt") << "2500 tap " << next.x << ' ' << next.y << "\n";

    pid_t service = spawn(zimtest::HeadlessService{.player = "mpris", .bind = serviceIp, .log = true}.args(),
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
}

// Mistakes on the command line end at once with status 2, a skin the remote
// cannot use with status 1; each says in one line what is wrong and where.
TEST_F(EndToEnd, CommandLineMistakesAndUnusableSkins)
{
    const fs::path dir = scratch;
    for (const char* skin : {"empty", "junk", "none", "broken"}) fs::create_directories(dir / skin / "classic");
    std::ofstream(dir / "empty" / "classic" / "skin.txt");
    std::ofstream(dir / "junk" / "classic" / "skin.txt") << "\x7f\x01ELF,,,\nnot a skin at all\n";
    // Every line unusable: each warned about, and still no remote to show.
    std::ofstream(dir / "broken" / "classic" / "skin.txt") << "buton, play, 0, 240, 690, /res/a.png\nbackground\n";
    const std::string res = (fs::path(ZIM_SOURCE_DIR) / "res").string();
    const std::string shot = (dir / "shot.png").string();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"stray"}, 2, "zimcontrol: unexpected argument 'stray'"},
        {{"--run-for", "1e300"}, 2, "--run-for: expected seconds"},
        {{"--run-for=nan"}, 2, "--run-for: expected seconds"},
        {{"--headless=maybe"}, 2, "--headless: expected"},
        {{"--screenshot", "/no/such/folder/x.png"}, 2, "cannot write '/no/such/folder/x.png'"},
        {{"--version"}, 0, "zimcontrol "},
        {{"--headless", "--res", (dir / "none").string()},
         1,
         "zimcontrol: the skin '" + (dir / "none" / "classic" / "skin.txt").string() + "' is missing"},
        {{"--headless", "--res", (dir / "empty").string()},
         1,
         "the skin '" + (dir / "empty" / "classic" / "skin.txt").string() + "' holds no screen objects"},
        {{"--headless=yes", "--res=" + (dir / "junk").string()},
         1,
         "the skin '" + (dir / "junk" / "classic" / "skin.txt").string() + "' holds no screen objects"},
        {{"--headless", "--res", (dir / "broken").string()},
         1,
         "the skin '" + (dir / "broken" / "classic" / "skin.txt").string() + "' holds no screen objects"},
        // No display and no --headless: said so, with where the picture goes.
        {{"--res=" + res, "--run-for=0.3", "--screenshot=" + shot},
         0,
         "running headless for 0.3 s, screenshot to " + shot},
    };
    const std::string displayWas = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        std::vector<std::string> args = {(fs::path(ZIM_BINARY_DIR) / "zimcontrol").string(),
                                         "--home",
                                         (dir / "home").string(),
                                         "--local-ip",
                                         "127.0.0.1",
                                         "--broadcast-redirect",
                                         SERVICE_IP};
        args.insert(args.end(), c.args.begin(), c.args.end());
        pid_t pid = spawn(args, dir / "out.log");
        ASSERT_GT(pid, 0);
        const int status = waitFor(pid, 30);
        const std::string out = readFile(dir / "out.log");
        SCOPED_TRACE(c.args[0] + "\n" + out);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(out.find(c.says), std::string::npos);
        if (c.status == 1) {
            // One line, after one warning for each skin line that cannot be used.
            size_t warnings = 0;
            for (size_t at = out.find(": warning: "); at != std::string::npos; at = out.find(": warning: ", at + 1))
                ++warnings;
            EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), warnings + 1);
            EXPECT_EQ(warnings, c.args.back().ends_with("broken") ? 2u : 0u);
        }
    }
    if (!displayWas.empty()) setenv("DISPLAY", displayWas.c_str(), 1);
}

// The quit question as a user meets it: drawn over the remote while it is up
// (the remote keeps repainting underneath), gone again once it timed out.
TEST_F(EndToEnd, QuitQuestionIsShownOverTheRemote)
{
    const fs::path dir = scratch;
    const SkinPlace quit = placeOf("button", "quit");
    ASSERT_GT(quit.x, 0);
    std::ofstream(dir / "script.txt") << "1000 tap " << quit.x << ' ' << quit.y << "\n"
                                      << "1600 screenshot " << (dir / "box.png").string() << "\n";
    pid_t remote =
        spawn({(fs::path(ZIM_BINARY_DIR) / "zimcontrol").string(), "--headless", "--res",
               (fs::path(ZIM_SOURCE_DIR) / "res").string(), "--home", (dir / "home").string(), "--local-ip",
               "127.0.0.1", "--broadcast-redirect", SERVICE_IP, "--run-for", "4", "--answer", "timeout",
               "--input-script", (dir / "script.txt").string(), "--screenshot", (dir / "after.png").string()},
              dir / "remote.log");
    ASSERT_GT(remote, 0);
    const int status = waitFor(remote, 60);
    const std::string log = readFile(dir / "remote.log");
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("msgbox: title=\"zimControl\" text=\"Quit zimControl media?\" style=4 result=0"),
              std::string::npos)
        << log;

    const zimtest::Frame box = zimtest::readPng((dir / "box.png").string());
    const zimtest::Frame after = zimtest::readPng((dir / "after.png").string());
    ASSERT_TRUE(box.width == 480 && after.width == 480) << log;
    // The panel in the resources' colour, just inside its left edge.
    EXPECT_EQ(box.at(30, 400), 0xFF1E2433u);
    EXPECT_NE(after.at(30, 400), 0xFF1E2433u);
    // The remote under the shade: darker than it is once the box has gone.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{240, 120}, std::pair{470, 790}}) {
        const uint32_t under = box.at(x, y), clear = after.at(x, y);
        EXPECT_LT(under & 0xFF, clear & 0xFF) << x << "," << y;
        EXPECT_LT((under >> 8) & 0xFF, (clear >> 8) & 0xFF) << x << "," << y;
    }
}

}  // namespace
