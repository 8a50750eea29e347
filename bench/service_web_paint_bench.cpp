// The web page's first open, in headless Chromium against the real service on
// loopback: the time from the page's start to its first complete paint (every
// skin image drawn and the player's state shown), nothing cached, medians of 7.
// Goal: at most 400 ms. Also when the state stream opened beside when the last
// image had arrived, to show the stream does not wait for the images.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Chromium.h"
#include "tests/support/NetLoop.h"

namespace fs = std::filesystem;

namespace {

const std::string SERVICE_IP = "127.0.0.47";
const int RUNS = 7;

uint16_t freeTcpPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    if (zimtest::Chromium::executable().empty()) {
        std::printf("no chromium installed (bash tools/deps.sh --tests)\n");
        return 1;
    }
    const uint16_t web = freeTcpPort();
    const int discovery = zimtest::freeUdpPort();
    int command = discovery;
    while (command == discovery) command = zimtest::freeUdpPort();
    const fs::path scratch = fs::temp_directory_path() / ("zim-bench-paint-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path log = scratch / "service.log";
    pid_t service = zimtest::spawn({(fs::path(ZIM_BINARY_DIR) / "zim-media-service").string(), "--player", "simulated",
                                    "--bind", SERVICE_IP, "--discovery-port", std::to_string(discovery),
                                    "--command-port", std::to_string(command), "--web-port", std::to_string(web)},
                                   log);
    for (int i = 0; i < 100 && zimtest::readFile(log).find("web remote at") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string url = "http://" + SERVICE_IP + ":" + std::to_string(web) + "/";

    int failed = 0;
    {
        zimtest::Chromium page(scratch / "chromium", 480, 800, true);
        if (!page.ok()) {
            std::printf("no browser: %s\n", page.why().c_str());
            zimtest::stop(service);
            return 1;
        }
        // A first visit every time: nothing from the cache.
        page.call("Network.enable");
        page.call("Network.setCacheDisabled", {{"cacheDisabled", true}});
        std::vector<double> paint, stream, images;
        for (int run = 0; run < RUNS + 1; ++run) {
            // The last page's stream is given back once the service next writes to it.
            page.navigate("about:blank");
            page.sleep(1500);
            page.navigate(url);
            if (!page.waitFor("window.zimRemote && zimRemote.firstCompletePaint() > 0", 10000)) {
                ++failed;
                continue;
            }
            nlohmann::json t =
                page.evaluate("[zimRemote.firstCompletePaint(), zimRemote.times().stream, zimRemote.times().images]");
            if (!t.is_array() || run == 0) continue;  // the first warms the browser up
            paint.push_back(t[0].get<double>());
            stream.push_back(t[1].get<double>());
            images.push_back(t[2].get<double>());
        }
        std::printf(
            "web page open -> first complete paint: median %.0f ms (min %.0f, max %.0f) of %zu; goal <= 400 ms\n",
            median(paint), paint.empty() ? 0 : *std::min_element(paint.begin(), paint.end()),
            paint.empty() ? 0 : *std::max_element(paint.begin(), paint.end()), paint.size());
        std::printf("  state stream asked for at %.0f ms, last skin image in at %.0f ms (medians)\n", median(stream),
                    median(images));
    }
    zimtest::stop(service);
    fs::remove_all(scratch);
    if (failed) std::printf("%d page opens never painted\n", failed);
    return failed ? 1 : 0;
}
