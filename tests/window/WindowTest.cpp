// The real remote in real windows, on an X server and on a headless Wayland
// compositor of the test's own, against the stand-in service on loopback:
// input through the display server reaches the wire, the window shows what
// the remote painted, the quit box answers its keys, and an idle window
// lets the remote sleep (wake-ups counted by the remote itself).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/desktop/Desktop.h"
#include "tests/support/frames/FrameCheck.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zimtest::placeOf;
using zimtest::readFile;
using zimtest::SkinPlace;
using zimtest::spawn;
using zimtest::waitFor;

namespace {

const std::string SERVICE_IP = "127.0.0.45";
constexpr int TITLE_TOP = 82, TITLE_BOTTOM = 168;  // the title's lines in the shipped skin
// An idle remote ticks ten times a second; a loop that spins turns thousands.
constexpr double MOST_WAKEUPS_PER_SECOND = 50;

// Pixels that differ in rows [top, bottom) of two frames of one size.
size_t differingInRows(const zimtest::Frame& a, const zimtest::Frame& b, int top, int bottom)
{
    if (!a.valid() || a.width != b.width || a.height != b.height) return SIZE_MAX;
    size_t n = 0;
    for (int y = top; y < bottom && y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// Ticks of the remote between its receipt of the first report holding what
// after the line holding after, and the first frame it presented after that
// (-1 when either is missing), read from its datagram log: one thread writes
// every line of it, so the order of the lines is the order of the events.
int ticksBeforePresent(const std::string& log, const std::string& after, const std::string& what)
{
    size_t at = log.find(after);
    if (at == std::string::npos) return -1;
    size_t lineStart = std::string::npos;
    while ((at = log.find(what, at + 1)) != std::string::npos) {
        const size_t start = log.rfind('\n', at) + 1;  // npos + 1: the first line
        if (log.compare(start, 6, "[net] ") == 0 && log.substr(start, at - start).find(" recv ") != std::string::npos) {
            lineStart = start;
            break;
        }
    }
    if (lineStart == std::string::npos) return -1;
    int ticks = 0;
    for (size_t line = log.find('\n', lineStart); line != std::string::npos; line = log.find('\n', line)) {
        ++line;
        if (log.compare(line, 9, "[screen] ") == 0) return ticks;
        if (log.compare(line, 8, "[timer] ") == 0) ++ticks;
    }
    return -1;
}

struct LoopStats {
    bool found = false;
    unsigned long long wakeups = 0, byInput = 0;
    double seconds = 0;
};

LoopStats loopStats(const std::string& log)
{
    LoopStats s;
    const size_t at = log.rfind("loop: ");
    if (at == std::string::npos) return s;
    s.found = std::sscanf(log.c_str() + at, "loop: %llu wake-ups in %lf s, %llu by window input", &s.wakeups,
                          &s.seconds, &s.byInput) == 3;
    return s;
}

class WindowTest : public zimtest::DeviceTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        zimtest::DeviceTest::SetUp();
        // The desktop under test is the only one the remote may find.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        desktop = zimtest::Desktop::start(GetParam(), scratch);
        if (!desktop->ok()) GTEST_SKIP() << "no " << GetParam() << " desktop: " << desktop->why();
        service = spawn({(fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(), "--player", "simulated", "--bind",
                         SERVICE_IP, "--log"},
                        scratch / "service.log");
        ASSERT_GT(service, 0);
    }
    void TearDown() override
    {
        if (remote > 0) zimtest::stop(remote);
        if (service > 0) zimtest::stop(service);
        desktop.reset();
        zimtest::DeviceTest::TearDown();
    }

    void startRemote(double seconds)
    {
        std::vector<std::string> env = desktop->clientEnv();
        env.push_back("ZIM_LOOP_STATS=1");
        // Under AddressSanitizer: the display server's client libraries and
        // the GL driver keep allocations to the end (the driver unloads before
        // the leak check looks), which no code of ours can free. Our own
        // leaks are checked in the headless end-to-end tests.
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        started = Clock::now();
        remote = spawn({(fs::path(ZIM_BINARY_DIR) / "zimcontrol").string(), "--res",
                        (fs::path(ZIM_SOURCE_DIR) / "res").string(), "--home", (scratch / "home").string(),
                        "--local-ip", "127.0.0.1", "--broadcast-redirect", SERVICE_IP, "--run-for",
                        std::to_string(seconds), "--screenshot", (scratch / "screen.png").string(), "--log-datagrams"},
                       scratch / "remote.log", env);
        ASSERT_GT(remote, 0);
        ASSERT_TRUE(desktop->findWindow()) << readFile(scratch / "remote.log");
        ASSERT_TRUE(heard("\"media.get_shortlist 14\\0\"")) << readFile(scratch / "remote.log");
    }

    // Whether the service received this (a bounded wait).
    bool heard(const std::string& what, int seconds = 10)
    {
        for (int i = 0; i < seconds * 50; ++i) {
            if (readFile(scratch / "service.log").find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The remote's exit status once it ends by itself, and its loop figures.
    int finish(int limitSeconds, LoopStats& stats)
    {
        const int status = waitFor(remote, limitSeconds);
        remote = -1;
        stats = loopStats(readFile(scratch / "remote.log"));
        return status;
    }

    std::unique_ptr<zimtest::Desktop> desktop;
    pid_t service = -1, remote = -1;
    Clock::time_point started;
};

// Taps and a drag through the display server send their commands, the
// window shows the remote's own last frame, and the display connection woke
// the loop for the input (not the next tick).
TEST_P(WindowTest, InputReachesTheWireAndTheWindowShowsTheFrame)
{
    const SkinPlace next = placeOf("button", "next"), play = placeOf("button", "play"),
                    volume = placeOf("slider", "volume");
    // Long enough for every bounded wait below to finish well before the end
    // on a busy machine (each returns as soon as its event came).
    constexpr double RUN_FOR = 20;
    startRemote(RUN_FOR);
    if (HasFatalFailure()) return;

    const zimtest::Frame before = desktop->grab();
    desktop->tap(next.x, next.y);
    EXPECT_TRUE(heard("\"media.next\\0\""));
    // The new title's report reaches the window's title lines (a bounded
    // wait, generous for a busy machine: the benchmark times it).
    bool titleShown = false;
    for (int i = 0; i < 100 && !titleShown; ++i) {
        titleShown = differingInRows(desktop->grab(), before, TITLE_TOP, TITLE_BOTTOM) > 0;
        if (!titleShown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(titleShown);
    // The frame that shows the new title was presented by the remote's first
    // tick after the report came: counted in the remote's own log, not timed.
    int ticks = -1;
    for (int i = 0; i < 100 && ticks < 0; ++i) {
        ticks = ticksBeforePresent(readFile(scratch / "remote.log"), "media.next", "media.title ");
        if (ticks < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(ticks, 0) << "no title report after the tap, or no frame after it, in the log";
    EXPECT_LE(ticks, 1) << "the new title waited " << ticks << " ticks for the screen";
    desktop->drag(volume.x - volume.moveX / 4, volume.y, volume.x + volume.moveX / 4, volume.y, 10);
    EXPECT_TRUE(heard("\"media.set_volume "));
    desktop->tap(play.x, play.y);
    EXPECT_TRUE(heard("\"media.play\\0\""));

    // Paused: nothing changes any more until the run ends.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(static_cast<int>(RUN_FOR * 1000) - 1500));
    ASSERT_LT(Clock::now(), started + std::chrono::milliseconds(static_cast<int>(RUN_FOR * 1000) - 500))
        << "the input took too long to check the last frame";
    const zimtest::Frame shown = desktop->grab();
    LoopStats stats;
    const int status = finish(30, stats);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(scratch / "remote.log");
    const zimtest::Frame painted = zimtest::readPng((scratch / "screen.png").string());
    ASSERT_TRUE(shown.valid());
    ASSERT_TRUE(painted.valid());
    EXPECT_EQ(zimtest::differingPixels(shown, painted), 0u);

    ASSERT_TRUE(stats.found) << readFile(scratch / "remote.log");
    EXPECT_GE(stats.byInput, 3u) << "window input waited for the loop's next tick";
}

// An idle connected window lets the remote sleep; the quit box closes on its
// no key and the remote quits on its yes key.
TEST_P(WindowTest, IdleWindowSleepsAndTheQuitBoxAnswersItsKeys)
{
    const SkinPlace quit = placeOf("button", "quit"), play = placeOf("button", "play");
    startRemote(60);
    if (HasFatalFailure()) return;
    // Playing: a position report every second, nothing else.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    // Paused, the screen stays as it is.
    desktop->tap(play.x, play.y);
    ASSERT_TRUE(heard("\"media.play\\0\""));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const zimtest::Frame idle = desktop->grab();

    // The box opens at once and closes by itself after two seconds: each key
    // comes well within that.
    const pid_t typist = desktop->typeLater({{700, "n"}, {1500, "Return"}});
    desktop->tap(quit.x, quit.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(zimtest::differingPixels(desktop->grab(), idle), 0u) << "no quit box";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(zimtest::differingPixels(desktop->grab(), idle), 0u) << "the box stayed after no";
    EXPECT_EQ(waitpid(remote, nullptr, WNOHANG), 0) << "quit on no";
    desktop->tap(quit.x, quit.y);
    LoopStats stats;
    const int status = finish(20, stats);
    waitFor(typist, 10);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(scratch / "remote.log");
    EXPECT_NE(readFile(scratch / "remote.log").find("text=\"Quit zimControl media?\" style=4 result=4"),
              std::string::npos)
        << readFile(scratch / "remote.log");
    EXPECT_TRUE(heard("\"close;media;\\0", 2));  // with its seal after it, to our service
    ASSERT_TRUE(stats.found) << readFile(scratch / "remote.log");
    EXPECT_LT(stats.seconds, 30) << "ended by the box, not by --run-for";
    EXPECT_LT(static_cast<double>(stats.wakeups), MOST_WAKEUPS_PER_SECOND * stats.seconds)
        << stats.wakeups << " wake-ups in " << stats.seconds << " s";
}

// A window made another size shows the frame scaled; back at the frame's
// size it shows the frame itself again, all of it (not only what changed
// since). On Wayland the frames go through the remote's own shared memory
// without a failure.
TEST_P(WindowTest, ResizedAndBackTheWindowShowsTheWholeFrame)
{
    const SkinPlace play = placeOf("button", "play");
    constexpr double RUN_FOR = 12;
    startRemote(RUN_FOR);
    if (HasFatalFailure()) return;
    const zimtest::Frame whole = desktop->grab();
    // Paused: the frame stays as it is.
    desktop->tap(play.x, play.y);
    ASSERT_TRUE(heard("\"media.play\\0\""));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const zimtest::Frame paused = desktop->grab();

    ASSERT_TRUE(desktop->resizeWindow(whole.width * 3 / 4, whole.height * 3 / 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_GT(zimtest::differingPixels(desktop->grab(), paused), 0u) << "the window kept its size";
    ASSERT_TRUE(desktop->resizeWindow(whole.width, whole.height));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const zimtest::Frame back = desktop->grab();

    LoopStats stats;
    const int status = finish(30, stats);
    const std::string log = readFile(scratch / "remote.log");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    const zimtest::Frame painted = zimtest::readPng((scratch / "screen.png").string());
    ASSERT_TRUE(painted.valid());
    EXPECT_EQ(zimtest::differingPixels(back, painted), 0u);
    EXPECT_EQ(log.find("Wayland shared memory"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowTest, ::testing::Values("x11", "wayland"),
                         [](const auto& info) { return info.param; });

}  // namespace
