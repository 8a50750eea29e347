// The web remote's cost, against the real service on loopback: the page's
// weight in all (page, script, style, skin description and every image), the
// time from a command to its report on an open state stream, and the
// service's CPU and memory with five open pages, the player paused and
// playing. Targets: under 200 KB, a median under 20 ms.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/NetLoop.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts the real service as a child process with a paused player, waits for its log to name the
// web remote, then acts as the browser over plain sockets. The first answer's cookie goes into the
// later requests: page loads, event streams and commands. Timed rounds send a command on one
// connection and wait for its report on another. Resource use is read from /proc before and after
// ten seconds of holding streams open. The play command comes last but for one measurement, since
// the earlier ones need the player paused.
const std::string SERVICE_IP = "127.0.0.46";
const int ROUNDS = 60;

// One HTTP connection of our own: requests written by hand, the answer read raw.
class Http {
public:
    // `from`: the page's own loopback address (each page a phone of its own).
    explicit Http(uint16_t port, uint32_t from = 0)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from != 0) {
            sockaddr_in own{};
            own.sin_family = AF_INET;
            // The port stays 0, so the kernel picks one and only the source address is fixed.
            own.sin_addr.s_addr = htonl(from);
            bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, SERVICE_IP.c_str(), &sa.sin_addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Http()
    {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    bool send(const std::string& request)
    {
        // The request goes out in one write; a partial write counts as failure and is not
        // continued.
        return write(m_fd, request.data(), request.size()) == (ssize_t)request.size();
    }
    // Reads until `until` appears after `from` (or the time runs out).
    bool readUntil(const std::string& until, int ms, size_t from = 0)
    {
        // One deadline covers the whole wait, so data that trickles in does not extend it. The
        // search runs over the gathered text, not the last read, so a marker split between two
        // reads is still found. Text already gathered can satisfy the call without any read.
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (m_data.find(until, from) == std::string::npos) {
            int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return false;
            char buf[65536];
            ssize_t n = read(m_fd, buf, sizeof buf);
            // Zero means the other side closed, a negative value an error; what came before stays
            // in m_data.
            if (n <= 0) return false;
            m_data.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // A whole answer with Content-Length: its body.
    std::string get(const std::string& path, const std::string& cookie)
    {
        // The connection is reused, so an earlier answer left here would be taken for this one.
        m_data.clear();
        send("GET " + path + " HTTP/1.1\r\nHost: " + SERVICE_IP + "\r\nCookie: " + cookie + "\r\n\r\n");
        if (!readUntil("\r\n\r\n", 2000)) return {};
        size_t head = m_data.find("\r\n\r\n") + 4;
        size_t at = m_data.find("Content-Length: ");
        // The number begins 16 characters on, after the header's name, colon and space, and stoul
        // stops at the line's end. Without that header the length is 0 and the body comes back
        // empty.
        size_t length = at == std::string::npos ? 0 : std::stoul(m_data.substr(at + 16));
        auto end = Clock::now() + std::chrono::seconds(2);
        while (m_data.size() < head + length && Clock::now() < end) readUntil("\x01", 50);
        m_headers = m_data.substr(0, head);
        return m_data.substr(head, length);
    }
    std::string& data() { return m_data; }
    const std::string& headers() const { return m_headers; }
    // Meant to run out its 5 ms rather than find anything: it empties the socket so the service
    // can go on writing.
    void drain() { readUntil("\x01", 5); }

private:
    int m_fd = -1;
    std::string m_data;
    std::string m_headers;
};

// The CPU time is a total since the process started, so only the difference of two samples says
// anything about a period; the memory is the value at that moment.
struct Usage {
    double cpuSeconds = 0;
    long rssKb = 0;
};

Usage usageOf(pid_t pid)
{
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts after the last one. The first field read is then number 3, and 14 and 15 are
    // user and system time in clock ticks: 250 ticks at 100 a second are 2.5 s.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) stime = std::stoll(f);
    }
    u.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) u.rssKb = std::stol(line.substr(6));
    return u;
}

uint16_t freeTcpPort()
{
    // Binding to port 0 makes the kernel choose, and getsockname tells which port it was. The
    // socket is closed again so that the service can bind that port.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

// Five pages' streams held open for a while; the service's CPU share meanwhile.
void measure(const char* what, pid_t service, uint16_t port, const std::string& cookie, int pages)
{
    // Each Http closes its descriptor when destroyed, so the pages are held by pointer and a
    // growing vector never copies one.
    std::vector<std::unique_ptr<Http>> streams;
    for (int i = 0; i < pages; ++i) {
        streams.push_back(std::make_unique<Http>(port, 0x7f000a01u + static_cast<uint32_t>(i)));
        streams.back()->send("GET /events HTTP/1.1\r\nHost: " + SERVICE_IP + "\r\nCookie: " + cookie + "\r\n\r\n");
        if (!streams.back()->readUntil("media.shortlist", 3000)) std::printf("page %d got no state\n", i);
    }
    const int seconds = 10;
    // Sampled after the streams have opened, so the cost of connecting stays out of the figure.
    // For example, 0.05 s of CPU over the 10 s prints as 0.50 %. The bench's own reading is not in
    // it, as the figures belong to the service's pid.
    Usage before = usageOf(service);
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
        for (auto& s : streams) s->drain();
    Usage after = usageOf(service);
    std::printf("%-34s CPU %5.2f %% of one core, RSS %6.1f MB\n", what,
                100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds, static_cast<double>(after.rssKb) / 1024.0);
}

}  // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);  // a connection the service closed is an error, not the end
    const uint16_t web = freeTcpPort();
    const int discovery = zimtest::freeUdpPort();
    // Starting equal to the discovery port forces a first draw, repeated until the two differ.
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    fs::path log = fs::temp_directory_path() / ("zim-bench-web-" + std::to_string(getpid()) + ".log");
    pid_t service = zimtest::spawn(zimtest::HeadlessService{.bind = SERVICE_IP,
                                                            .discoveryPort = discovery,
                                                            .commandPort = command,
                                                            .webPort = web,
                                                            .extra = {"--paused"}}
                                       .args(),
                                   log);
    // Waits at most 100 times 20 ms, about 2 s, then goes on either way; the connection below
    // shows whether the service is up.
    for (int i = 0; i < 100 && zimtest::readFile(log).find("web remote at") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The page's weight: everything a first visit loads.
    Http http(web);
    if (!http.ok()) {
        std::printf("no web remote: %s\n", zimtest::readFile(log).c_str());
        zimtest::stop(service);
        return 1;
    }
    size_t total = http.get("/", "").size();
    // A reference into the connection, overwritten by the next get(), so the cookie is copied out
    // first. Only the name=value pair is kept: "Set-Cookie: a=1; Path=/" gives "a=1".
    const std::string& h = http.headers();
    size_t c = h.find("Set-Cookie: ");
    const std::string cookie = h.substr(c + 12, h.find(';', c) - c - 12);
    total += http.get("/remote.js", cookie).size() + http.get("/remote.css", cookie).size();
    const std::string skinJson = http.get("/skin.json", cookie);
    total += skinJson.size();
    nlohmann::json skin = nlohmann::json::parse(skinJson, nullptr, false);
    std::vector<std::string> images;
    // Skin parts may share an image; it is fetched and weighed once. Anything but a string is
    // passed over, such as the null that a missing key yields.
    auto add = [&](const nlohmann::json& u) {
        if (u.is_string() && std::find(images.begin(), images.end(), u.get<std::string>()) == images.end())
            images.push_back(u);
    };
    add(skin["background"]);
    for (const nlohmann::json& o : skin["objects"]) {
        for (const char* k : {"track", "fill", "knob"})
            if (o.contains(k)) add(o[k]);
        if (o.contains("images"))
            for (const nlohmann::json& u : o["images"]) add(u);
    }
    size_t imageBytes = 0;
    for (const std::string& u : images) imageBytes += http.get("/" + u, cookie).size();
    total += imageBytes;
    std::printf("page weight: %.1f KB in all (%zu images: %.1f KB); budget 200 KB: %.2f of it\n", total / 1024.0,
                images.size(), imageBytes / 1024.0, total / (200.0 * 1024.0));

    // A command's report on an open stream.
    Http stream(web);
    stream.send("GET /events HTTP/1.1\r\nHost: " + SERVICE_IP + "\r\nCookie: " + cookie + "\r\n\r\n");
    // Takes in the opening state before the rounds start, so it is not timed with the first one.
    stream.readUntil("media.shortlist", 3000);
    Http commands(web);
    std::vector<double> ms;
    for (int i = 0; i < ROUNDS; ++i) {
        // Sixty rounds give the volumes 10 to 69, none twice, so a report can be matched to its
        // round.
        const std::string volume = std::to_string(10 + i % 80);
        const std::string body = "media.set_volume " + volume;
        // Only text gathered after this point may end the round.
        const size_t from = stream.data().size();
        auto start = Clock::now();
        // Drops the last round's answer, whose blank line would otherwise end the wait for this
        // one at once.
        commands.data().clear();
        commands.send("POST /command HTTP/1.1\r\nHost: " + SERVICE_IP + ":" + std::to_string(web) +
                      "\r\nOrigin: http://" + SERVICE_IP + ":" + std::to_string(web) + "\r\nCookie: " + cookie +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                      body);
        // The newline closes the number, so 10 is not found in 100. A round without a report ends
        // the run, and the rounds before it are still summed up.
        if (!stream.readUntil("data: media.volume " + volume + "\n", 2000, from)) {
            std::printf("no report for round %d\n", i);
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The command's own answer is awaited after the time is taken, so it does not count.
        commands.readUntil("\r\n\r\n", 1000);
        // A tap after a quiet moment: a stream carries at most four reports of a
        // kind a second (as a phone gets them), so a faster run would measure
        // the pacing, not the way through the service.
        std::this_thread::sleep_for(std::chrono::milliseconds(260));
    }
    if (!ms.empty()) {
        // The percentiles are picked by index from the sorted times: of 60, the median is at 30
        // and p95 at 57.
        std::sort(ms.begin(), ms.end());
        std::printf(
            "command to its report on the page's stream: median %.2f ms, p95 %.2f ms (%zu rounds); "
            "target 20 ms: %.3f of it\n",
            ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.size(), ms[ms.size() / 2] / 20.0);
    }

    measure("no page, paused:", service, web, cookie, 0);
    measure("five pages, paused (idle):", service, web, cookie, 5);
    Http play(web);
    const std::string body = "media.play";
    play.send("POST /command HTTP/1.1\r\nHost: " + SERVICE_IP + ":" + std::to_string(web) + "\r\nOrigin: http://" +
              SERVICE_IP + ":" + std::to_string(web) + "\r\nCookie: " + cookie +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // Waits for the answer's head, so the service has replied to the command before the last
    // measurement begins.
    play.readUntil("\r\n\r\n", 1000);
    measure("five pages, playing:", service, web, cookie, 5);
    zimtest::stop(service);
    fs::remove(log);
    return 0;
}
