// The web remote in a real browser (headless Chromium over its DevTools
// protocol): taps, drags and what the page shows, against the service driving
// a fake MPRIS player, a service that goes away and comes back, a browser
// nobody approved, and the page's pixels beside the phone's own frame.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "service/MediaService.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"
#include "service/web/WebRemote.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Chromium.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/bus/FakeMprisPlayer.h"
#include "tests/support/frames/FrameCheck.h"
#include "tests/web/FakeBrowserApprovals.h"

namespace fs = std::filesystem;
using zimtest::Chromium;
using zimtest::FakeMprisPlayer;
using zimtest::placeOf;
using zimtest::SkinPlace;

namespace {

// Ports of this process's own, so checkouts testing side by side never meet.
uint16_t portBase() { return static_cast<uint16_t>(21000 + (getpid() % 4000) * 4); }

class BrowserTest : public zimtest::DeviceTest {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the tests can start a
    // browser without asking again.
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (Chromium::executable().empty()) {
            // CI installs chromium and asks for it: there a missing browser fails.
            if (std::getenv("ZIM_REQUIRE_BROWSER")) FAIL() << "no chromium installed (bash tools/deps.sh --tests)";
            GTEST_SKIP() << "no chromium installed (bash tools/deps.sh --tests)";
        }
    }

    // The service program on its own loopback address, its web port printed.
    pid_t startService(const std::vector<std::string>& extra, const std::vector<std::string>& env = {},
                       uint16_t discoveryPort = portBase())
    {
        const std::vector<std::string> args = zimtest::HeadlessService{.player = "",
                                                                       .bind = ip,
                                                                       .discoveryPort = discoveryPort,
                                                                       .commandPort = portBase() + 1,
                                                                       .webPort = webPort,
                                                                       .extra = extra}
                                                  .args();
        pid_t pid = zimtest::spawn(args, scratch / ("service" + std::to_string(++services) + ".log"), env);
        for (int i = 0; i < 100 && !serviceSays("web remote at"); ++i) pause(20);
        return pid;
    }
    bool serviceSays(const std::string& text)
    {
        return zimtest::readFile(scratch / ("service" + std::to_string(services) + ".log")).find(text) !=
               std::string::npos;
    }
    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::string url() const { return "http://" + ip + ":" + std::to_string(webPort) + "/"; }
    std::string shown(Chromium& page, int id, const std::string& field)
    {
        nlohmann::json v = page.evaluate(
            "JSON.stringify(zimRemote.describe().find(o => o.id === " + std::to_string(id) + ")." + field + ")");
        return v.is_string() ? v.get<std::string>() : "";
    }
    bool called(const FakeMprisPlayer& player, const std::string& prefix)
    {
        return std::any_of(player.calls().begin(), player.calls().end(),
                           [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
    }
    bool waitCalled(Chromium& page, const FakeMprisPlayer& player, const std::string& prefix)
    {
        for (int i = 0; i < 150 && !called(player, prefix); ++i) page.sleep(20);
        return called(player, prefix);
    }

    // With ZIM_KEEP_SHOTS=<folder>, what the page shows once it has painted
    // what it holds (it paints on its next tick), to look at.
    void keepShot(Chromium& page, const std::string& name)
    {
        if (const char* keep = std::getenv("ZIM_KEEP_SHOTS"))
            if (page.waitFor("zimRemote.painted()", 2000))
                std::ofstream(fs::path(keep) / (name + ".png"), std::ios::binary) << page.screenshot();
    }

    // The service driving `player` (playing the first of `tracks`) over the
    // bus at `busAddress`, and the page open on it and online.
    void openOnMpris(Chromium& page, const std::string& busAddress, FakeMprisPlayer& player,
                     const std::vector<FakeMprisPlayer::Track>& tracks, pid_t& service)
    {
        ASSERT_TRUE(player.ok()) << player.why();
        player.setTracks(tracks);
        player.setTrack(tracks.front());
        player.setStatus("Playing");
        service = startService({"--player", "mpris"}, {"DBUS_SESSION_BUS_ADDRESS=" + busAddress});
        ASSERT_GT(service, 0);
        page.idle = [&player] { player.pump(); };
        ASSERT_TRUE(page.ok()) << page.why();
        ASSERT_TRUE(page.navigate(url())) << page.why();
        ASSERT_TRUE(page.waitFor("window.zimRemote && zimRemote.state() === 'online'", 10000))
            << page.evaluate("document.body.dataset.state")
            << zimtest::readFile(scratch / ("service" + std::to_string(services) + ".log"));
    }

    // The service with the simulated player, and the page open on it with its playlist shown.
    void openOnSimulated(Chromium& page, pid_t& service)
    {
        service = startService({"--player", "simulated"});
        ASSERT_GT(service, 0);
        ASSERT_TRUE(page.ok()) << page.why();
        ASSERT_TRUE(page.navigate(url()));
        ASSERT_TRUE(page.waitFor("window.zimRemote && zimRemote.state() === 'online'", 10000));
        ASSERT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length > 0", 5000));
    }

    // On Linux the whole loopback block works without setup, so a service here stays apart from
    // one on the usual loopback address.
    std::string ip = "127.0.0.45";
    uint16_t webPort = static_cast<uint16_t>(portBase() + 2);
    int services = 0;
};

// The last value is the length in microseconds, as MPRIS has it: 200'000'000 is 3 min 20 s. The
// first is the track id, which comes back in the GoTo call when a playlist row is tapped.
const FakeMprisPlayer::Track HARBOUR{"/t/1", "Harbour Lights", {"The Lanterns"}, "", 200'000'000};
const FakeMprisPlayer::Track BOATS{"/t/2", "Paper Boats", {"Mira Calloway"}, "", 187'000'000};
const FakeMprisPlayer::Track FIRES{"/t/3", "Signal Fires", {"Northbound Static"}, "", 240'000'000};

}  // namespace

TEST_F(BrowserTest, TapsDragsAndReportsReachAnMprisPlayerAndBack)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    FakeMprisPlayer player(bus.address(), "fake", "Fake Player", true);
    Chromium page(scratch / "chromium", 480, 800, true);
    pid_t service = -1;
    ASSERT_NO_FATAL_FAILURE(openOnMpris(page, bus.address(), player, {HARBOUR, BOATS, FIRES}, service));
    EXPECT_TRUE(
        page.waitFor("zimRemote.describe().find(o => o.id === 101).centre === 'The Lanterns\\nHarbour Lights'", 5000))
        << shown(page, 101, "text");
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 100).text === 'Fake Player'", 5000));
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 10).on === true", 5000)) << "play lit: playing";

    // The playlist shows the player's tracks, the current one marked.
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length === 3", 5000))
        << shown(page, 200, "items");
    EXPECT_NE(shown(page, 200, "items").find("Mira Calloway - Paper Boats"), std::string::npos);
    EXPECT_EQ(shown(page, 200, "current"), "0");

    for (const auto& [name, call] :
         {std::pair<const char*, const char*>{"play", "PlayPause"}, {"next", "Next"}, {"prev", "Previous"}}) {
        SkinPlace b = placeOf("button", name);
        page.tap(b.x, b.y);
        EXPECT_TRUE(waitCalled(page, player, call)) << name;
    }

    // Holding next: the pressed look, then after half a second ffw again and again.
    SkinPlace next = placeOf("button", "next");
    player.clearCalls();
    page.touch("touchStart", next.x, next.y);
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 12).pressed === true", 1000));
    page.sleep(1300);
    page.touch("touchEnd", next.x, next.y);
    page.sleep(300);
    const auto seeks = std::count(player.calls().begin(), player.calls().end(), "Seek 5000000");
    EXPECT_GE(seeks, 4) << ::testing::PrintToString(player.calls());
    EXPECT_LE(seeks, 10) << ::testing::PrintToString(player.calls());
    EXPECT_FALSE(called(player, "Next")) << "a held button that repeats sends nothing when lifted";
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 12).pressed === false", 1000));

    // A report changes what the page shows.
    player.setTrack(BOATS);
    EXPECT_TRUE(
        page.waitFor("zimRemote.describe().find(o => o.id === 101).centre === 'Mira Calloway\\nPaper Boats'", 5000))
        << shown(page, 101, "text");

    // Dragging the volume from a quarter to three quarters of its travel.
    SkinPlace volume = placeOf("slider", "volume");
    player.clearCalls();
    page.touch("touchStart", volume.x - volume.moveX / 4, volume.y);
    for (int step = 1; step <= 10; ++step) {
        page.sleep(30);
        page.touch("touchMove", volume.x - volume.moveX / 4 + step * volume.moveX / 20, volume.y);
    }
    page.sleep(150);
    page.touch("touchEnd", volume.x + volume.moveX / 4, volume.y);
    ASSERT_TRUE(waitCalled(page, player, "Set Volume "));
    page.sleep(300);
    std::string last;
    for (const std::string& c : player.calls())
        if (c.rfind("Set Volume ", 0) == 0) last = c;
    EXPECT_NEAR(std::stod(last.substr(11)), 0.75, 0.02) << last;

    // A playlist row picks that track.
    SkinPlace list = placeOf("list", "playlist");
    page.tap(list.x + 40, list.y + 2 * 32 + 16);
    EXPECT_TRUE(waitCalled(page, player, "GoTo /t/3")) << ::testing::PrintToString(player.calls());
    zimtest::stop(service);
}

TEST_F(BrowserTest, LostStreamShowsOfflineAndComesBack)
{
    Chromium page(scratch / "chromium", 480, 800, true);
    pid_t service = -1;
    ASSERT_NO_FATAL_FAILURE(openOnSimulated(page, service));

    zimtest::stop(service);
    EXPECT_TRUE(page.waitFor("zimRemote.state() === 'offline'", 5000)) << page.evaluate("zimRemote.state()");
    EXPECT_EQ(shown(page, 101, "text"), "\"offline\\nreconnecting to the media service\"");
    EXPECT_EQ(shown(page, 200, "items"), "[]") << "no stale playlist while offline";
    keepShot(page, "offline");

    service = startService({"--player", "simulated"});
    ASSERT_GT(service, 0);
    EXPECT_TRUE(page.waitFor("zimRemote.state() === 'online'", 10000)) << page.evaluate("zimRemote.state()");
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length > 0", 5000));
    zimtest::stop(service);
}

// The page reads the report numbers as strictly as the phone: a whole number
// must be whole ("1.5" is off, as on the phone), a number must be all number
// ("3x" changes nothing, "50x" counts as 0).
TEST_F(BrowserTest, ReportNumbersAreReadAsStrictlyAsOnThePhone)
{
    Chromium page(scratch / "chromium", 480, 800, true);
    pid_t service = -1;
    ASSERT_NO_FATAL_FAILURE(openOnSimulated(page, service));
    // The simulated player changes none of these by itself meanwhile.
    const struct {
        const char* line;
        int id;
        const char* field;
        const char* shown;
    } rows[] = {
        {"media.shuffle 1", 15, "on", "true"},    {"media.shuffle 1.5", 15, "on", "false"},
        {"media.repeat 1", 16, "on", "true"},     {"media.repeat 2x", 16, "on", "false"},
        {"media.speed 1.0", 10, "on", "true"},    {"media.speed 1e400", 10, "on", "false"},
        {"media.volume 50", 21, "value", "0.5"},  {"media.volume 50x", 21, "value", "0"},
        {"media.track 3", 200, "current", "2"},   {"media.track 4x", 200, "current", "2"},
        {"media.track 2.0", 200, "current", "2"},
    };
    for (const auto& r : rows) {
        page.evaluate("zimRemote.report(" + nlohmann::json(r.line).dump() +
                      "); zimRemote.report('media.shortlist 1 a\\tb\\tc\\td'); true");
        EXPECT_EQ(shown(page, r.id, r.field), r.shown) << r.line;
    }
    zimtest::stop(service);
}

// In this process, so that the test can stand in for the PC's owner; here a
// browser on loopback must be approved too.
TEST_F(BrowserTest, UnapprovedBrowserCanDoNothing)
{
    // The player moves into the service, so from here on the test reaches it through
    // service.player().
    auto owned = std::make_unique<zimsvc::SimulatedPlayer>(zimsvc::builtInPlaylist());
    zimsvc::MediaService service(zimsvc::ServiceConfig{}, std::move(owned));
    zimtest::FakeBrowserApprovals approvals;
    zimsvc::WebRemote web(service, approvals);
    const fs::path res = fs::path(ZIM_SOURCE_DIR) / "res";
    zimsvc::WebRemote::Options o;
    o.web.bindAddress = 0x7f000001;
    // Port 0 lets the system pick a free port; web.port() tells which one once start() has
    // succeeded.
    o.web.port = 0;
    o.web.pageDir = (res / "web").string();
    o.skinFile = (res / "classic/skin.txt").string();
    o.resDir = res.string();
    ASSERT_TRUE(web.start(o)) << web.error();
    std::atomic<bool> running{true};
    // Stands in for the service's main loop: when the mailbox has something to read, runPending()
    // handles it on this thread. The 20 ms limit on poll() makes the loop look at running again
    // even when nothing arrives. The flag is atomic because the test thread clears it.
    std::thread loop([&] {
        while (running) {
            pollfd p{web.mailboxFd(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0) web.runPending();
        }
    });

    Chromium page(scratch / "chromium", 480, 800, true);
    ASSERT_TRUE(page.ok()) << page.why();
    ASSERT_TRUE(page.navigate("http://127.0.0.1:" + std::to_string(web.port()) + "/"));
    EXPECT_TRUE(page.waitFor("window.zimRemote && zimRemote.state() === 'waiting'", 10000))
        << page.evaluate("document.body.dataset.state");
    EXPECT_EQ(shown(page, 101, "text"), "\"waiting for approval on the PC\"");
    EXPECT_EQ(shown(page, 200, "items"), "[]") << "nothing of the player shown";
    keepShot(page, "waiting");
    // Remembers both values before the taps. The play button would change the first and next the
    // second, so together they show whether either tap got through.
    const bool playing = service.player().playing();
    const int track = service.player().current();
    SkinPlace play = placeOf("button", "play"), next = placeOf("button", "next");
    page.tap(play.x, play.y);
    page.tap(next.x, next.y);
    // The page's own fetch, as a script another tab could not even make with the cookie.
    EXPECT_EQ(page.evaluate("fetch('command', {method: 'POST', body: 'media.next'}).then(r => r.status)"), 403);
    // A command that was let through by mistake needs time to act; compared at once, the values
    // could still look unchanged.
    page.sleep(300);
    EXPECT_EQ(service.player().playing(), playing);
    EXPECT_EQ(service.player().current(), track);

    // However often the page asks, the fake keeps tokens in a set, so one browser that keeps its
    // token counts once.
    ASSERT_EQ(approvals.asked().size(), 1u);
    // asked() returns a copy. That copy lives until the end of this statement, long enough for
    // approve() to store the token.
    approvals.approve(*approvals.asked().begin());
    EXPECT_TRUE(page.waitFor("zimRemote.state() === 'online'", 5000));
    page.tap(next.x, next.y);
    // Waits at most about one second for the track to change.
    for (int i = 0; i < 100 && service.player().current() == track; ++i) page.sleep(10);
    EXPECT_NE(service.player().current(), track) << "once approved, the same tap works";

    // The order matters: the loop still serves the mailbox while the web side stops, then the flag
    // ends the loop. The thread refers to web and running, so it must be joined before they go out
    // of scope.
    web.stop();
    running = false;
    loop.join();
}

// The same skin, the same state: the page at phone size looks like the phone's
// own frame (fonts aside), and fills a desktop window in portrait.
TEST_F(BrowserTest, PageLooksLikeTheRemotesOwnFrame)
{
    // The remote finds its service on the fixed discovery port.
    pid_t service = startService({"--player", "simulated", "--paused"}, {}, 6633);
    ASSERT_GT(service, 0);
    // The remote, headless, connects to the same service and leaves its last frame.
    pid_t remote = zimtest::spawn({(fs::path(ZIM_BINARY_DIR) / "zimcontrol").string(), "--headless", "--res",
                                   (fs::path(ZIM_SOURCE_DIR) / "res").string(), "--home", (scratch / "home").string(),
                                   "--local-ip", "127.0.0.1", "--broadcast-redirect", ip, "--run-for", "4", "--answer",
                                   "no", "--screenshot", (scratch / "remote.png").string()},
                                  scratch / "remote.log");
    ASSERT_GT(remote, 0);

    // A mouse, not a finger: the skin's own rows (a phone's are a finger tall).
    Chromium page(scratch / "chromium", 480, 800, false);
    ASSERT_TRUE(page.ok()) << page.why();
    ASSERT_TRUE(page.navigate(url()));
    ASSERT_TRUE(page.waitFor("window.zimRemote && zimRemote.state() === 'online'", 10000));
    ASSERT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length > 0", 5000));
    page.sleep(300);
    std::string png = page.screenshot();
    ASSERT_FALSE(png.empty()) << page.why();
    std::ofstream(scratch / "page.png", std::ios::binary) << png;
    EXPECT_EQ(zimtest::waitFor(remote, 30), 0) << zimtest::readFile(scratch / "remote.log");

    zimtest::Frame shot = zimtest::readPng((scratch / "page.png").string());
    zimtest::Frame frame = zimtest::readPng((scratch / "remote.png").string());
    ASSERT_EQ(shot.width, 480);
    ASSERT_EQ(shot.height, 800);
    ASSERT_EQ(frame.width, 480);
    ASSERT_EQ(frame.height, 800);
    // Fonts aside: the boxes text is drawn in (the skin's text boxes, the list's
    // row texts) do not count; the two font engines place the same glyphs
    // a pixel apart and shade their edges differently.
    nlohmann::json skin = page.evaluate("fetch('skin.json').then(r => r.json())");
    ASSERT_TRUE(skin.is_object());
    std::vector<bool> fontArea(shot.pixels.size(), false);
    auto mask = [&](int x, int y, int w, int h) {
        for (int yy = std::max(0, y); yy < std::min(800, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(480, x + w); ++xx) fontArea[yy * 480 + xx] = true;
    };
    for (const nlohmann::json& o : skin["objects"]) {
        if (o["kind"] == "text") mask(o["x"], o["y"], o["width"], o["height"]);
        if (o["kind"] == "list")
            for (int row = 0; row < o["capacity"].get<int>(); ++row)
                mask(o["x"].get<int>() + 10, o["y"].get<int>() + row * 32 + 5, o["width"].get<int>() - 20, 22);
    }
    // The page leaves out quit (a tab is closed by the browser).
    SkinPlace quit = placeOf("button", "quit");
    mask(quit.x - 36, quit.y - 36, 72, 72);
    size_t close = 0, counted = 0, closeAll = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        uint32_t a = shot.pixels[i], b = frame.pixels[i];
        int worst = 0;
        for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
        closeAll += worst <= 16;
        if (fontArea[i]) continue;
        ++counted;
        close += worst <= 16;
    }
    const double share = static_cast<double>(close) / static_cast<double>(counted);
    std::printf("pixels within 16 of the remote's frame: %.2f %% outside text, %.2f %% of all\n", share * 100,
                100.0 * static_cast<double>(closeAll) / static_cast<double>(shot.pixels.size()));
    const char* keep = std::getenv("ZIM_KEEP_SHOTS");
    if (keep) {
        fs::copy_file(scratch / "page.png", fs::path(keep) / "page.png", fs::copy_options::overwrite_existing);
        fs::copy_file(scratch / "remote.png", fs::path(keep) / "remote.png", fs::copy_options::overwrite_existing);
    }
    // The images are drawn one to one, so outside the text nearly every pixel
    // matches (a button placed 3 pixels off leaves 95.5 %).
    EXPECT_GE(share, 0.99) << "pixels alike outside text: " << share;
    EXPECT_GE(static_cast<double>(closeAll) / static_cast<double>(shot.pixels.size()), 0.90) << "with text";

    // A desktop window, wider than tall: the playlist beside the rest, the
    // whole window used.
    Chromium desktop(scratch / "desktop", 1280, 720, false);
    ASSERT_TRUE(desktop.ok()) << desktop.why();
    ASSERT_TRUE(desktop.navigate(url()));
    ASSERT_TRUE(desktop.waitFor("window.zimRemote && zimRemote.state() === 'online'", 10000));
    nlohmann::json box = desktop.evaluate(
        "(() => { const r = document.getElementById('remote').getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height]; })()");
    ASSERT_TRUE(box.is_array());
    EXPECT_NEAR(box[0].get<double>(), 0, 1);
    EXPECT_NEAR(box[1].get<double>(), 0, 1);
    EXPECT_NEAR(box[2].get<double>(), 1280, 1);
    EXPECT_NEAR(box[3].get<double>(), 720, 1);
    if (keep) {
        desktop.sleep(300);
        std::ofstream(fs::path(keep) / "desktop.png", std::ios::binary) << desktop.screenshot();
    }
    zimtest::stop(service);
}

namespace {

// A page's picture, kept in the build folder to look at (and in ZIM_KEEP_SHOTS).
void artefact(Chromium& page, const std::string& name)
{
    if (!page.waitFor("zimRemote.painted()", 2000)) return;
    const std::string png = page.screenshot();
    const fs::path dir = fs::path(ZIM_BINARY_DIR) / "web-shots";
    fs::create_directories(dir);
    std::ofstream(dir / (name + ".png"), std::ios::binary) << png;
    if (const char* keep = std::getenv("ZIM_KEEP_SHOTS"))
        std::ofstream(fs::path(keep) / (name + ".png"), std::ios::binary) << png;
}

// The names of the tree's controls (buttons and sliders), and all its texts.
struct AxNames {
    std::multiset<std::string> buttons, sliders;
    std::string texts;
    std::set<std::string> roles;
};
AxNames axNames(Chromium& page)
{
    page.call("Accessibility.enable");
    nlohmann::json tree = page.call("Accessibility.getFullAXTree");
    AxNames out;
    if (!tree.is_object()) return out;
    for (const nlohmann::json& n : tree["nodes"]) {
        if (n.value("ignored", false) || !n.contains("role")) continue;
        const std::string role = n["role"].value("value", "");
        const std::string name = n.contains("name") ? n["name"].value("value", "") : "";
        out.roles.insert(role);
        if (role == "button") out.buttons.insert(name);
        if (role == "slider") out.sliders.insert(name);
        if (role == "StaticText") out.texts += name + "\n";
    }
    return out;
}

const FakeMprisPlayer::Track LONG{"/t/4",
                                  "An Overture That Goes On and On Far Past the Edge of Any Screen",
                                  {"The Extraordinarily Long-Named Philharmonic Orchestra of Somewhere"},
                                  "",
                                  300'000'000};

}  // namespace

// What makes the page an app on a phone: the browser would install it, a
// screen reader finds every control by its name and the state as text, the
// window's keys work, and a text too long for its box ends in an ellipsis.
TEST_F(BrowserTest, PageIsAnAppForScreenReadersKeyboardsAndHomeScreens)
{
    zimtest::PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
    FakeMprisPlayer player(bus.address(), "fake", "Fake Player", true);
    Chromium page(scratch / "chromium", 480, 800, true);
    pid_t service = -1;
    ASSERT_NO_FATAL_FAILURE(openOnMpris(page, bus.address(), player, {LONG, HARBOUR, BOATS}, service));
    ASSERT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length === 3", 5000));

    // The state stream is asked for before the skin's images have loaded.
    EXPECT_EQ(page.evaluate("zimRemote.times().stream < zimRemote.times().images"), true)
        << page.evaluate("JSON.stringify(zimRemote.times())");

    // Installable: a manifest with icons the browser could fetch, from a
    // trustworthy origin (a loopback address is one; a LAN address over plain
    // HTTP is not).
    EXPECT_EQ(page.evaluate("window.isSecureContext"), true);
    nlohmann::json errors = page.call("Page.getInstallabilityErrors");
    ASSERT_TRUE(errors.is_object()) << page.why();
    EXPECT_TRUE(errors["installabilityErrors"].empty()) << errors.dump();
    nlohmann::json manifest = page.call("Page.getAppManifest");
    ASSERT_TRUE(manifest.is_object()) << page.why();
    EXPECT_TRUE(manifest["errors"].empty()) << manifest.dump();
    EXPECT_EQ(page.evaluate("fetch('favicon.ico').then(r => r.status + ' ' + r.headers.get('Content-Type'))"),
              "200 image/png");
    EXPECT_EQ(page.evaluate("fetch('icon_256.png').then(r => r.blob()).then(b => createImageBitmap(b))"
                            ".then(i => i.width + 'x' + i.height)"),
              "256x256");

    // Every control by its name; quit is not on the page.
    AxNames ax = axNames(page);
    for (const char* name :
         {"reconnect to the media service", "play or pause", "previous track", "next track", "rewind", "fast forward",
          "shuffle", "repeat", "Mira Calloway - Paper Boats", "The Lanterns - Harbour Lights"})
        EXPECT_EQ(ax.buttons.count(name), 1u) << name << " in " << ::testing::PrintToString(ax.buttons);
    EXPECT_EQ(ax.sliders, (std::multiset<std::string>{"position", "volume"}));
    EXPECT_EQ(ax.buttons.count(""), 0u) << "a button without a name";
    EXPECT_TRUE(ax.roles.count("status") && ax.roles.count("timer")) << ::testing::PrintToString(ax.roles);
    EXPECT_NE(ax.texts.find("Fake Player"), std::string::npos) << ax.texts;
    EXPECT_NE(ax.texts.find("An Overture That Goes On and On Far Past the Edge of Any Screen"), std::string::npos)
        << "the live title holds the whole text: " << ax.texts;
    // A screen reader's "activate" is a click on the control.
    player.clearCalls();
    page.evaluate("document.querySelector('[aria-label=\"next track\"]').click()");
    EXPECT_TRUE(waitCalled(page, player, "Next"));
    page.evaluate(
        "(() => { const s = document.querySelector('[aria-label=\"volume\"]'); s.value = 30;"
        " s.dispatchEvent(new Event('input')); })()");
    EXPECT_TRUE(waitCalled(page, player, "Set Volume 0.3")) << ::testing::PrintToString(player.calls());

    // The window's keys.
    for (const auto& [key, code, call] : {std::tuple<const char*, int, const char*>{"PageUp", 33, "Set Volume "},
                                          {"ArrowDown", 40, "Set Volume "},
                                          {" ", 32, "PlayPause"},
                                          {"c", 67, "PlayPause"}}) {
        player.clearCalls();
        page.key(key, code);
        EXPECT_TRUE(waitCalled(page, player, call)) << "key '" << key << "'";
    }

    // Tab reaches the controls in the skin's order, the focused one ringed.
    page.evaluate("document.activeElement.blur(); 0");
    page.key("Tab", 9);
    EXPECT_EQ(page.evaluate("document.activeElement.getAttribute('aria-label')"), "reconnect to the media service");
    page.key("Tab", 9);
    EXPECT_EQ(page.evaluate("document.activeElement.getAttribute('aria-label')"), "position");
    artefact(page, "keyboard-focus");
    page.evaluate("document.activeElement.blur(); 0");

    // The long title and its row end in an ellipsis inside their boxes; no
    // pixel of them beside the title's box.
    player.setTrack(LONG);
    ASSERT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 101).shown.length === 2", 5000));
    nlohmann::json title = page.evaluate("zimRemote.describe().find(o => o.id === 101).shown");
    ASSERT_TRUE(title.is_array());
    for (const auto& line : title) EXPECT_EQ(line.get<std::string>().substr(line.get<std::string>().size() - 3), "…");
    nlohmann::json row = page.evaluate("zimRemote.describe().find(o => o.id === 200).shown[0]");
    ASSERT_TRUE(row.is_string());
    EXPECT_EQ(row.get<std::string>().substr(row.get<std::string>().size() - 3), "…") << row;
    artefact(page, "long-title-480x800");
    std::ofstream(scratch / "long.png", std::ios::binary) << page.screenshot();
    zimtest::Frame shot = zimtest::readPng((scratch / "long.png").string());
    zimtest::Frame background =
        zimtest::readPng((fs::path(ZIM_SOURCE_DIR) / "res" / "classic" / "background.png").string());
    ASSERT_EQ(shot.width, 480);
    ASSERT_EQ(background.width, 480);
    size_t beside = 0;
    for (int y = 82; y < 82 + 86; ++y)
        for (int x : {0, 2, 4, 6, 8, 10, 470, 472, 474, 476, 478})
            beside += (shot.pixels[y * 480 + x] & 0xffffff) != (background.pixels[y * 480 + x] & 0xffffff);
    EXPECT_EQ(beside, 0u) << "title pixels beside its box";
    zimtest::stop(service);
}

// Phone sizes: rows and sliders a finger tall, the landscape screen used, and
// a fifth page from one phone told why it gets nothing.
TEST_F(BrowserTest, PhoneLayoutsAndTheFifthTab)
{
    pid_t service = startService({"--player", "simulated"});
    ASSERT_GT(service, 0);
    Chromium page(scratch / "chromium", 480, 800, true);
    ASSERT_TRUE(page.ok()) << page.why();
    ASSERT_TRUE(page.navigate(url()));
    ASSERT_TRUE(page.waitFor("window.zimRemote && zimRemote.state() === 'online'", 10000));
    ASSERT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length > 0", 5000));
    artefact(page, "portrait-480x800");

    // This phone holds three more streams; another page of it waits, and says
    // why. A closed stream is given back when the service next writes to it.
    page.evaluate("window.held = [1, 2, 3].map(() => new EventSource('events')); 0");
    ASSERT_TRUE(page.waitFor("held.every(e => e.readyState === 1)", 5000));
    Chromium fifth(scratch / "fifth", 480, 800, true);
    ASSERT_TRUE(fifth.ok()) << fifth.why();
    ASSERT_TRUE(fifth.navigate(url()));
    EXPECT_TRUE(fifth.waitFor("window.zimRemote && zimRemote.state() === 'full'", 10000))
        << fifth.evaluate("window.zimRemote && zimRemote.state()");
    EXPECT_EQ(shown(fifth, 101, "text"), "\"too many pages open on this phone\\nclose another tab of the remote\"");
    artefact(fifth, "fifth-tab");
    page.evaluate("held.forEach(e => e.close()); 0");
    EXPECT_TRUE(fifth.waitFor("zimRemote.state() === 'online'", 10000)) << "a stream given back is taken";

    // Each phone size: the share of the screen used, the list's rows and text.
    struct Size {
        int width, height;
        bool landscape;
    };
    int sizes = 0;
    for (const Size& size :
         {Size{480, 800, false}, Size{412, 915, false}, Size{800, 400, true}, Size{915, 412, true}}) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        page.call("Emulation.setDeviceMetricsOverride",
                  {{"width", size.width}, {"height", size.height}, {"deviceScaleFactor", 1}, {"mobile", true}});
        page.sleep(300);
        nlohmann::json layout = page.evaluate("zimRemote.layout()");
        nlohmann::json list = page.evaluate("zimRemote.place(200)");
        nlohmann::json box = page.evaluate(
            "(() => { const r = document.getElementById('remote').getBoundingClientRect(); return r.width * r.height; "
            "})()");
        ASSERT_TRUE(layout.is_object() && list.is_object() && box.is_number()) << name;
        EXPECT_EQ(layout["landscape"], size.landscape) << name;
        EXPECT_GE(box.get<double>() / (size.width * size.height), 0.9) << name << ": the screen used";
        const double scale = list["scale"];
        EXPECT_GE(list["rowHeight"].get<double>() * scale, 40) << name << ": a row a finger tall";
        EXPECT_GE(18 * scale, 14) << name << ": the list's text";
        EXPECT_GE(list["rows"].get<int>(), 8) << name;
        // The volume slider takes a finger 20 CSS pixels above its centre.
        nlohmann::json volume = page.evaluate("zimRemote.place(21)");
        nlohmann::json before = page.evaluate("zimRemote.describe().find(o => o.id === 21).value");
        const int vx = static_cast<int>(volume["x"].get<double>()), vy = static_cast<int>(volume["y"].get<double>());
        page.tap(vx - static_cast<int>((80 - 20 * sizes++) * scale), vy - 19);  // a new value each time
        EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 21).value !== " + before.dump(), 2000))
            << name << ": a tap 19 px above the volume's centre";
        artefact(page, (size.landscape ? "landscape-" : "portrait-") + name);
        // A row tapped in this layout plays its track.
        const int rowY = static_cast<int>(list["y"].get<double>() + 2.5 * list["rowHeight"].get<double>() * scale);
        page.tap(static_cast<int>(list["x"].get<double>() + 60), rowY);
        EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).current === 2", 3000)) << name;
        page.tap(static_cast<int>(list["x"].get<double>() + 60), static_cast<int>(list["y"].get<double>() + 10));
        EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).current === 0", 3000)) << name;
    }

    // A page out of sight gives its stream back, and takes one again in front.
    page.call("Emulation.setDeviceMetricsOverride",
              {{"width", 480}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", true}});
    nlohmann::json other = page.call("Target.createTarget", {{"url", "about:blank"}, {"background", false}}, false);
    ASSERT_TRUE(other.is_object()) << page.why();
    EXPECT_TRUE(page.waitFor("document.hidden && zimRemote.stream() === -1", 3000))
        << page.evaluate("document.visibilityState");
    page.call("Target.closeTarget", {{"targetId", other["targetId"]}}, false);
    EXPECT_TRUE(page.waitFor("!document.hidden && zimRemote.stream() === 1", 5000))
        << page.evaluate("document.visibilityState");
    EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length > 0", 5000));

    // A swipe up by two rows shows the rows below (8 of the 10 fit at this
    // size) and plays nothing.
    nlohmann::json list = page.evaluate("zimRemote.place(200)");
    ASSERT_TRUE(list.is_object());
    ASSERT_EQ(list["rows"], 8);
    ASSERT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length === 10", 3000));
    ASSERT_EQ(shown(page, 200, "first"), "0");
    const int lx = static_cast<int>(list["x"].get<double>()) + 60;
    const double rh = list["rowHeight"].get<double>() * list["scale"].get<double>();
    const int ly = static_cast<int>(list["y"].get<double>() + 5.5 * rh);
    page.touch("touchStart", lx, ly);
    for (int step = 1; step <= 8; ++step) {
        page.sleep(20);
        page.touch("touchMove", lx, ly - static_cast<int>(step * 2 * rh / 8));
    }
    page.touch("touchEnd", lx, ly - static_cast<int>(2 * rh));
    EXPECT_EQ(shown(page, 200, "first"), "2");
    page.sleep(300);
    EXPECT_EQ(shown(page, 200, "current"), "0") << "a swipe plays nothing";
    EXPECT_EQ(page.evaluate("document.querySelector('#access ul li button').textContent"),
              page.evaluate("zimRemote.describe().find(o => o.id === 200).items[2]"));

    // rerIVOV, tapped or from a screen reader: a new stream, the state shown again.
    for (bool tapped : {true, false}) {
        const int opened = page.evaluate("zimRemote.streamsOpened()").get<int>();
        if (tapped) {
            nlohmann::json home = page.evaluate("zimRemote.place(2)");
            ASSERT_TRUE(home.is_object());
            page.tap(static_cast<int>(home["x"].get<double>()), static_cast<int>(home["y"].get<double>()));
        } else {
            page.evaluate("document.querySelector('[aria-label=\"reconnect to the media service\"]').click()");
        }
        EXPECT_TRUE(page.waitFor("zimRemote.streamsOpened() === " + std::to_string(opened + 1), 3000))
            << (tapped ? "tapped" : "clicked");
        EXPECT_TRUE(page.waitFor("zimRemote.state() === 'online'", 5000));
        EXPECT_TRUE(page.waitFor("zimRemote.describe().find(o => o.id === 200).items.length > 0", 5000));
    }

    zimtest::stop(service);
}
