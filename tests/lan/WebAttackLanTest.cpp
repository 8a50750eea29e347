// The web remote against a hostile neighbour: the real service in a namespace
// of its own, an approved browser on one link and a stranger with many
// addresses on another, speaking HTTP by hand as an attacker would.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/NetLab.h"

namespace fs = std::filesystem;
using namespace zimtest;
using Clock = std::chrono::steady_clock;

namespace {

const char* const PC = "10.97.1.1";
const char* const BROWSER = "10.97.1.2";
const char* const PC_TO_STRANGER = "10.97.2.1";
constexpr int STRANGER_ADDRESSES = 16;  // 10.97.2.10 ...
constexpr uint16_t PORT = 6680;

std::string strangerAddress(int i) { return "10.97.2." + std::to_string(10 + i); }

int connectFrom(const std::string& from, const std::string& to, bool wait = true)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_port = htons(PORT);
    inet_pton(AF_INET, to.c_str(), &b.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0 && !(errno == EINPROGRESS && !wait)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// What comes back until `done` says enough, the peer closes, or `limit` passes.
std::string readUntil(int fd, std::chrono::milliseconds limit, const std::function<bool(const std::string&)>& done)
{
    std::string got;
    const auto end = Clock::now() + limit;
    while (!done(got)) {
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

int statusOf(const std::string& response)
{
    return response.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(response.c_str() + 9) : -1;
}

long long peakKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

class WebAttackLanTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
        pc = lab.addHost();
        browser = lab.addHost();
        stranger = lab.addHost();
        ASSERT_FALSE(pc.empty() || browser.empty() || stranger.empty()) << lab.lastError();
        ASSERT_TRUE(lab.link(browser, std::string(BROWSER) + "/24", pc, std::string(PC) + "/24")) << lab.lastError();
        ASSERT_TRUE(lab.link(stranger, strangerAddress(0) + "/24", pc, std::string(PC_TO_STRANGER) + "/24"))
            << lab.lastError();
        for (int i = 1; i < STRANGER_ADDRESSES; ++i)
            ASSERT_TRUE(lab.ip(stranger, {"addr", "add", strangerAddress(i) + "/24", "dev", linkIn(stranger)}))
                << lab.lastError();
        config = scratch / "config";
        fs::create_directories(config);
        const fs::path bin(ZIM_BINARY_DIR);
        service =
            lab.spawn(pc,
                      {"env", "XDG_CONFIG_HOME=" + config.string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                       (bin / "zim-media-service").string(), "--player", "simulated", "--web-host", "media-pc.lan"},
                      (scratch / "service.log").string());
        ASSERT_GT(service, 0);
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && readFile(scratch / "service.log").find("web remote at") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(readFile(scratch / "service.log").find("web remote at"), std::string::npos)
            << readFile(scratch / "service.log");
    }
    void TearDown() override
    {
        for (int fd : held) close(fd);
        DeviceTest::TearDown();
    }
    // The one link a namespace has besides its loopback.
    std::string linkIn(const std::string& host)
    {
        std::string name;
        lab.runIn(host, [&] {
            ifaddrs* list = nullptr;
            if (getifaddrs(&list) != 0) return;
            for (ifaddrs* i = list; i; i = i->ifa_next)
                if (i->ifa_name && std::string(i->ifa_name) != "lo") name = i->ifa_name;
            freeifaddrs(list);
        });
        return name;
    }
    // A socket connected from a namespace (it stays there when used from here).
    int open(const std::string& host, const std::string& from, const std::string& to, bool wait = true)
    {
        int fd = -1;
        lab.runIn(host, [&] { fd = connectFrom(from, to, wait); });
        return fd;
    }
    // One request on its own connection from the approved browser; the response.
    std::string ask(const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        int fd = open(browser, BROWSER, PC);
        if (fd < 0) return {};
        // One request a connection: the answer ends where the connection does.
        const size_t firstLine = request.find("\r\n") + 2;
        sendAll(fd, request.substr(0, firstLine) + "Connection: close\r\n" + request.substr(firstLine));
        std::string got = readUntil(fd, limit, [](const std::string&) { return false; });
        close(fd);
        return got;
    }
    std::string get(const std::string& path, const std::string& host = std::string(PC) + ":6680",
                    const std::string& extra = "")
    {
        return ask("GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + cookieLine() + extra + "\r\n");
    }
    std::string command(const std::string& line, const std::string& host = std::string(PC) + ":6680")
    {
        return ask("POST /command HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host + "\r\n" + cookieLine() +
                   "Content-Type: text/plain\r\nContent-Length: " + std::to_string(line.size()) + "\r\n\r\n" + line);
    }
    std::string cookieLine() const { return token.empty() ? "" : "Cookie: zim_browser=" + token + "\r\n"; }
    // What the browser's stream says within `limit`, up to `until`.
    std::string stream(const std::string& until, std::chrono::milliseconds limit)
    {
        int fd = open(browser, BROWSER, PC);
        if (fd < 0) return {};
        sendAll(fd, "GET /events HTTP/1.1\r\nHost: " + std::string(PC) + ":6680\r\n" + cookieLine() + "\r\n");
        std::string got =
            readUntil(fd, limit, [&](const std::string& g) { return g.find(until) != std::string::npos; });
        close(fd);
        return got;
    }
    // The page gives the browser its token; the owner approves it by its address.
    void approveBrowser()
    {
        const std::string page = get("/");
        ASSERT_EQ(statusOf(page), 200) << page;
        const size_t at = page.find("zim_browser=");
        ASSERT_NE(at, std::string::npos) << page;
        token = page.substr(at + 12, 32);
        std::vector<std::string> cli{(fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(), "approve", BROWSER};
        const auto end = Clock::now() + std::chrono::seconds(10);
        int status = -1;
        while (Clock::now() < end) {
            status = waitFor(spawn(cli, scratch / "approve.log", {"XDG_CONFIG_HOME=" + config.string()}), 10);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(scratch / "approve.log");
        const std::string live = stream("event: approved", std::chrono::seconds(10));
        ASSERT_NE(live.find("event: approved"), std::string::npos) << live << readFile(scratch / "service.log");
    }
    bool serviceRunning() { return waitpid(service, nullptr, WNOHANG) == 0; }

    NetLab lab;
    std::string pc, browser, stranger, token;
    fs::path config;
    pid_t service = -1;
    std::vector<int> held;
};

}  // namespace

TEST_F(WebAttackLanTest, EndlessHeadersAreCutOffAndTheServiceStaysSmallAndUp)
{
    // Header lines under 8 KB each, without end; from every address at once.
    const std::string line = "X-Flood: " + std::string(4000, 'a') + "\r\n";
    std::string many;
    for (int i = 0; i < 64; ++i) many += line;  // 256 KB a write
    std::atomic<long long> sent{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < STRANGER_ADDRESSES; ++i) {
        flood.emplace_back([&, i] {
            for (int round = 0; round < 4; ++round) {
                int fd = open(stranger, strangerAddress(i), PC_TO_STRANGER);
                if (fd < 0) continue;
                std::string head = "GET / HTTP/1.1\r\nHost: " + std::string(PC_TO_STRANGER) + ":6680\r\n";
                sendAll(fd, head);
                for (int k = 0; k < 200 && sendAll(fd, many); ++k) sent += static_cast<long long>(many.size());
                const std::string r =
                    readUntil(fd, std::chrono::seconds(2), [](const std::string& g) { return !g.empty(); });
                if (statusOf(r) == 431 || r.empty()) ++refused;
                close(fd);
            }
        });
    }
    for (std::thread& t : flood) t.join();
    // Many small lines adding up past 8 KB are refused just as well.
    std::string total = "GET / HTTP/1.1\r\nHost: " + std::string(PC) + ":6680\r\n";
    for (int i = 0; i < 40; ++i) total += "X-Line-" + std::to_string(i) + ": " + std::string(250, 'b') + "\r\n";
    const std::string answer = ask(total + "\r\n");
    EXPECT_EQ(statusOf(answer), 431) << answer.substr(0, 200);

    ASSERT_TRUE(serviceRunning()) << readFile(scratch / "service.log");
    const long long peak = peakKb(service);
    std::printf("[ figures  ] header flood: %lld MB offered, %d connections cut off, service peak %lld KB\n",
                sent.load() / (1024 * 1024), refused.load(), peak);
    EXPECT_GT(peak, 0);
    EXPECT_LE(peak, 64 * 1024) << "the service's peak memory";
    EXPECT_EQ(statusOf(get("/")), 200) << "the page is still served";
}

TEST_F(WebAttackLanTest, ARebindingPageIsRefusedBeforeAnything)
{
    approveBrowser();
    // The owner's browser runs a page from evil.example, whose name now points at the PC.
    const std::string evil = "evil.example:6680";
    EXPECT_EQ(statusOf(get("/", evil)), 421);
    EXPECT_EQ(statusOf(get("/skin.json", evil)), 421);
    const std::string events = get("/events", evil);
    EXPECT_EQ(statusOf(events), 421);
    EXPECT_EQ(events.find("media."), std::string::npos) << events;
    EXPECT_EQ(statusOf(command("media.play", evil)), 421);
    // An allowed Host with the rebinding page's Origin is not the page either.
    const std::string mixed =
        ask("POST /command HTTP/1.1\r\nHost: " + std::string(PC) + ":6680\r\nOrigin: http://evil.example:6680\r\n" +
            cookieLine() + "Content-Length: 10\r\n\r\nmedia.play");
    EXPECT_EQ(statusOf(mixed), 403);
    // The PC's own names still work: its address, the owner's --web-host, localhost.
    EXPECT_EQ(statusOf(command("media.play")), 204);
    EXPECT_EQ(statusOf(get("/", "media-pc.lan:6680")), 200);
    EXPECT_EQ(statusOf(get("/", "localhost:6680")), 200);
}

TEST_F(WebAttackLanTest, SlowConnectionsNeitherBlockTheApprovedBrowserNorLastPastTheirDeadline)
{
    approveBrowser();
    // 64 connections, 8 from each of 8 addresses, each a header byte a second.
    std::vector<int> slow;
    auto ninthIsRefused = [&] {
        // A ninth from one address is refused at once.
        const int ninth = open(stranger, strangerAddress(0), PC_TO_STRANGER);
        ASSERT_GE(ninth, 0);
        sendAll(ninth, "GET / HTTP/1.1\r\nHost: 10.97.2.1:6680\r\n\r\n");
        const auto asked = Clock::now();
        EXPECT_EQ(readUntil(ninth, std::chrono::seconds(3), [](const std::string& g) { return !g.empty(); }), "");
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2)) << "closed, not left waiting";
        close(ninth);
    };
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k) {
            int fd = open(stranger, strangerAddress(i), PC_TO_STRANGER);
            ASSERT_GE(fd, 0);
            sendAll(fd, "G");
            slow.push_back(fd);
            if (i == 0 && k == 7) ninthIsRefused();
        }
    const auto opened = Clock::now();
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        const std::string text = "ET / HTTP/1.1\r\nHost: 10.97.2.1:6680\r\nX-Slow: " + std::string(100, 's');
        for (size_t at = 0; dripping && at < text.size(); ++at) {
            for (int fd : slow) send(fd, &text[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int t = 0; dripping && t < 10; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto timed = [](const std::function<std::string()>& fn, long long& ms) {
        const auto t0 = Clock::now();
        std::string r = fn();
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        return r;
    };
    long long pageMs = 0, commandMs = 0;
    const std::string page =
        timed([&] { return ask("GET / HTTP/1.1\r\nHost: 10.97.1.1:6680\r\n\r\n", std::chrono::seconds(2)); }, pageMs);
    const std::string done = timed([&] { return command("media.next"); }, commandMs);
    EXPECT_EQ(statusOf(page), 200) << "the page within 2 s";
    EXPECT_EQ(statusOf(done), 204) << "the command";
    EXPECT_LE(commandMs, 2000);
    // Each slow connection is closed once its request is 5 s old, bytes or not.
    int closed = 0;
    for (int fd : slow) {
        const std::string rest = readUntil(fd, std::chrono::seconds(10), [](const std::string&) { return false; });
        const long long age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count();
        if (age < 12000) ++closed;
        close(fd);
    }
    dripping = false;
    drip.join();
    std::printf("[ figures  ] 64 slow connections: page %lld ms, command %lld ms; %d of 64 closed by their deadline\n",
                pageMs, commandMs, closed);
    EXPECT_EQ(closed, 64);
}

TEST_F(WebAttackLanTest, FakeTokenStreamsTakeNoSlotOfTheApprovedBrowser)
{
    approveBrowser();
    // 1,000 stream requests with made-up tokens, from every address, all kept open.
    int accepted = 0;
    for (int i = 0; i < 1000; ++i) {
        int fd = open(stranger, strangerAddress(i % STRANGER_ADDRESSES), PC_TO_STRANGER);
        if (fd < 0) continue;
        char fake[33];
        std::snprintf(fake, sizeof fake, "%032x", i + 1);
        if (sendAll(fd, "GET /events HTTP/1.1\r\nHost: 10.97.2.1:6680\r\nCookie: zim_browser=" + std::string(fake) +
                            "\r\n\r\n"))
            ++accepted;
        held.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto t0 = Clock::now();
    const std::string live = stream("data: media.title", std::chrono::seconds(2));
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    std::printf("[ figures  ] 1000 fake-token streams (%d sent): the approved browser's stream in %lld ms\n", accepted,
                ms);
    EXPECT_NE(live.find("event: approved"), std::string::npos) << live;
    EXPECT_NE(live.find("data: media.title"), std::string::npos) << live;
}
