// The service's peak memory (VmHWM) with the simulated player, without the web
// remote and with it (a page loaded, its stream open a while), and which HTTP,
// TLS and compression libraries it maps either way. Targets: at most 5 MB with
// --no-web, at most 9 MB with the web remote; none of those libraries with
// --no-web. Run it in a network namespace of its own (tests/support/own-netns.sh).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/NetLoop.h"

namespace fs = std::filesystem;

namespace {

const char* const SERVICE_IP = "127.0.0.48";
const uint16_t WEB_PORT = 6690;

// The libraries of interest the process maps.
std::string heavyLibraries(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash + 1);
        for (const char* lib : {"libmicrohttpd", "libgnutls", "libcrypto", "libssl", "libz.", "libbrotli", "libnettle",
                                "libhogweed", "libgmp", "libp11-kit", "libcpp-httplib"})
            if (name.rfind(lib, 0) == 0) seen.insert(name);
    }
    std::string out;
    for (const std::string& s : seen) out += (out.empty() ? "" : " ") + s;
    return out.empty() ? "none" : out;
}

std::string fetch(const std::string& request, int ms) { return zimtest::rawTcp(SERVICE_IP, WEB_PORT, request, ms); }

// One run of the service; its peak in KB.
long long run(bool web)
{
    const int discovery = zimtest::freeUdpPort();
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    const fs::path log = fs::temp_directory_path() / ("zim-bench-rss-" + std::to_string(getpid()) + ".log");
    std::vector<std::string> args{(fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(),
                                  "--player",
                                  "simulated",
                                  "--bind",
                                  SERVICE_IP,
                                  "--discovery-port",
                                  std::to_string(discovery),
                                  "--command-port",
                                  std::to_string(command)};
    if (web) args.insert(args.end(), {"--web-port", std::to_string(WEB_PORT)});
    else args.push_back("--no-web");
    // No bus: the simulated player needs none, and the owner's question goes to the log.
    const pid_t service = zimtest::spawn(args, log, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"});
    const std::string ready = web ? "web remote at" : "listening";
    for (int i = 0; i < 200 && zimtest::readFile(log).find(ready) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (web) {
        const std::string host = std::string("Host: ") + SERVICE_IP + ":" + std::to_string(WEB_PORT) + "\r\n";
        const std::string page = fetch("GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 2000);
        const size_t at = page.find("zim_browser=");
        const std::string cookie = at == std::string::npos ? "" : "Cookie: " + page.substr(at, 12 + 32) + "\r\n";
        for (const char* path : {"/remote.js", "/remote.css", "/skin.json", "/img/0.png"})
            fetch(std::string("GET ") + path + " HTTP/1.1\r\n" + host + cookie + "Connection: close\r\n\r\n", 1000);
        // Loopback pages are on this PC and let in: the stream runs with the player playing.
        const std::string events = fetch("GET /events HTTP/1.1\r\n" + host + cookie + "\r\n", 3000);
        if (events.find("data: media.") == std::string::npos) std::printf("(the stream sent no state)\n");
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    const long peak = zimtest::peakMemoryKb(service);
    const std::string libs = heavyLibraries(service);
    std::printf("%-18s peak RSS %6.2f MB (goal <= %d MB); HTTP/TLS/compression libraries mapped: %s\n",
                web ? "web remote on" : "--no-web", static_cast<double>(peak) / 1024.0, web ? 9 : 5, libs.c_str());
    zimtest::stop(service);
    fs::remove(log);
    return peak;
}

}  // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    const long long without = run(false);
    const long long with = run(true);
    std::printf("ratio web on / --no-web: %.2f\n", without > 0 ? static_cast<double>(with) / without : 0.0);
    return without > 0 && with > 0 ? 0 : 1;
}
