// The real remote in real windows, X11 (Xvfb) and Wayland (headless sway),
// connected to the stand-in service on loopback, playing (a position report
// a second). Prints for each:
//   idle: the remote's CPU over 20 s as % of one core; its event loop's
//         wake-ups a second over the whole run (as the remote counts them,
//         start and connection included), and how often its event thread
//         slept over the 20 s (the kernel's count: also waits inside a
//         present for the display server's reply);
//   taps: release of the pointer button at the display server -> the
//         "media.play" datagram on the wire (seen on the loopback device),
//         median / p90 / worst of 25 taps.
// Goals: <= 0.5 % of a core, <= 12 wake-ups/s, tap -> wire median <= 5 ms.
// Root, in a private network namespace (own-netns.sh): it reads loopback's
// packets and binds 127.0.0.46.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/security/SealedChannel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PacketTap.h"
#include "tests/support/SkinPlaces.h"
#include "tests/support/desktop/Desktop.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string SERVICE_IP = "127.0.0.46";
constexpr int DISCOVERY_PORT = 6633;
constexpr int IDLE_SECONDS = 20;
constexpr int TAPS = 25;

struct Usage {
    double cpuSeconds = 0;
    long long sleeps = 0;
};

// The whole process's CPU; the sleeps of its main (event) thread.
Usage usageOf(pid_t pid)
{
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = all.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        u.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.sleeps = std::stoll(line.substr(24));
    return u;
}

bool heard(const fs::path& log, const std::string& what, int seconds)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (zimtest::readFile(log).find(what) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// "media.play" in the clear, or sealed for its session: a frame of its
// length (the text without its terminator, and the seal). The only command
// the taps here send.
bool isPlay(const unsigned char* payload, size_t length)
{
    using Osp::Security::SealedChannel;
    constexpr char PLAY[] = "media.play";
    if (length >= sizeof PLAY && std::memcmp(payload, PLAY, sizeof PLAY) == 0) return true;
    return length == sizeof PLAY - 1 + SealedChannel::OVERHEAD && payload[0] == SealedChannel::MARK;
}

// Datagrams to the service carrying "media.play", as the loopback device
// passes them: the moment each one is on the wire.
class WireWatch {
public:
    WireWatch() : m_tap("lo")
    {
        if (m_tap.ok()) m_thread = std::thread([this] { run(); });
    }
    ~WireWatch()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    bool ok() const { return m_tap.ok(); }
    int seen() const { return m_seen; }
    Clock::time_point last() const { return Clock::time_point(Clock::duration(m_last.load())); }

private:
    void run()
    {
        zimtest::PacketTap::Datagram d;
        while (!m_stop) {
            if (!m_tap.next(d, 50)) continue;
            const auto now = Clock::now();
            // The service's command port or the session's own one.
            if (d.to != SERVICE_IP || d.toPort == DISCOVERY_PORT) continue;
            if (!isPlay(reinterpret_cast<const unsigned char*>(d.payload.data()), d.payload.size())) continue;
            m_last = now.time_since_epoch().count();
            ++m_seen;
        }
    }

    zimtest::PacketTap m_tap;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_seen{0};
    std::atomic<Clock::rep> m_last{0};
};

pid_t startRemote(const zimtest::Desktop& desktop, const fs::path& dir, int seconds)
{
    const fs::path bin(ZIM_BINARY_DIR);
    std::vector<std::string> env = desktop.clientEnv();
    env.push_back("ZIM_LOOP_STATS=1");
    return zimtest::spawn({(bin / "zimcontrol").string(), "--res", (fs::path(ZIM_SOURCE_DIR) / "res").string(),
                           "--home", (dir / "home").string(), "--local-ip", "127.0.0.1", "--broadcast-redirect",
                           SERVICE_IP, "--run-for", std::to_string(seconds)},
                          dir / "remote.log", env);
}

bool measure(const std::string& kind, const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::unique_ptr<zimtest::Desktop> desktop = zimtest::Desktop::start(kind, dir);
    if (!desktop->ok()) {
        std::printf("%s: no desktop: %s\n", kind.c_str(), desktop->why().c_str());
        return false;
    }
    const fs::path bin(ZIM_BINARY_DIR);
    const pid_t service =
        zimtest::spawn({(bin / "zim-media-service").string(), "--player", "simulated", "--bind", SERVICE_IP, "--log"},
                       dir / "service.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t idler = startRemote(*desktop, dir, IDLE_SECONDS + 3);
    bool good = desktop->findWindow();
    if (!good) std::printf("%s: no window came up\n", kind.c_str());
    good = good && heard(dir / "service.log", "media.get_shortlist", 15);
    if (!good)
        std::printf("%s: the remote did not connect\n%s\n", kind.c_str(),
                    zimtest::readFile(dir / "remote.log").c_str());
    if (good) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const Usage before = usageOf(idler);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
        const Usage after = usageOf(idler);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        zimtest::waitFor(idler, 20);
        unsigned long long wakeups = 0, byInput = 0;
        double ran = 0;
        const std::string log = zimtest::readFile(dir / "remote.log");
        const size_t at = log.rfind("loop: ");
        if (at == std::string::npos ||
            std::sscanf(log.c_str() + at, "loop: %llu wake-ups in %lf s, %llu", &wakeups, &ran, &byInput) != 3 ||
            ran <= 0) {
            std::printf("%s: no loop figures from the remote\n", kind.c_str());
            ran = 1;
        }
        std::printf(
            "%-8s idle connected, playing: CPU %.2f %% of a core over %d s (goal <= 0.5 %%), "
            "%.1f loop wake-ups/s (goal <= 12), event thread slept %.1f times/s\n",
            kind.c_str(), 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds, IDLE_SECONDS,
            static_cast<double>(wakeups) / ran, static_cast<double>(after.sleeps - before.sleeps) / seconds);
    } else {
        zimtest::stop(idler);
    }

    const pid_t remote = startRemote(*desktop, dir, 0);
    good = good && desktop->findWindow() && heard(dir / "service.log", "media.get_shortlist", 15);
    if (good) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        WireWatch wire;
        if (!wire.ok()) {
            std::printf("%s: cannot read loopback's packets (root in a namespace needed)\n", kind.c_str());
            good = false;
        }
        const zimtest::SkinPlace play = zimtest::placeOf("button", "play");
        std::vector<double> ms;
        for (int i = 0; good && i < TAPS; ++i) {
            desktop->moveTo(play.x, play.y);
            desktop->button(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + (i * 37) % 90));
            const int seen = wire.seen();
            const auto released = Clock::now();
            desktop->button(false);
            const auto deadline = released + std::chrono::seconds(2);
            while (wire.seen() == seen && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (wire.seen() != seen)
                ms.push_back(std::chrono::duration<double, std::milli>(wire.last() - released).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + (i * 53) % 100));
        }
        if (good) {
            std::sort(ms.begin(), ms.end());
            if (ms.size() < static_cast<size_t>(TAPS))
                std::printf("%s: only %zu of %d taps arrived\n", kind.c_str(), ms.size(), TAPS);
            if (!ms.empty())
                std::printf(
                    "%-8s tap release -> datagram on the wire, %zu taps: median %.2f ms (goal <= 5), p90 %.2f ms, "
                    "max %.2f ms\n",
                    kind.c_str(), ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
            good = ms.size() == static_cast<size_t>(TAPS);
        }
    }
    zimtest::stop(remote);
    zimtest::stop(service);
    return good;
}

}  // namespace

int main(int argc, char** argv)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const fs::path dir = fs::temp_directory_path() / ("zim-window-bench-" + std::to_string(getpid()));
    std::vector<std::string> kinds = {"x11", "wayland"};
    if (argc > 1) kinds.assign(argv + 1, argv + argc);
    bool good = true;
    for (const std::string& kind : kinds) good = measure(kind, dir / kind) && good;
    fs::remove_all(dir);
    return good ? 0 : 1;
}
