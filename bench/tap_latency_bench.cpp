// Release to datagram: a tap on the play button of the default skin, queued as
// SDL mouse events by another thread (as a window system delivers them) in a
// window on SDL's offscreen driver, until "media.play" arrives at a service
// socket on loopback. The remote ticks every 100 ms as it does in use, so
// input that waited for the next tick would show up to 100 ms here.
// Prints the median, the 90th percentile and the worst of 40 taps.
// Run it in a private network namespace (it binds 127.0.0.2).

#include <SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/Display.h"
#include "platform/device/display/SdlDisplay.h"
#include "platform/ui/internal/InputSink.h"
#include "platform/ui/internal/ScreenLink.h"
#include "remote/myForm.h"

using Clock = std::chrono::steady_clock;
using namespace Osp::Device;

namespace {

constexpr int TAPS = 40;
constexpr const char* SERVICE_IP = "127.0.0.2";
constexpr int PLAY_X = 240, PLAY_Y = 304;  // the play button's centre in the classic skin

int bindService(int& port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, SERVICE_IP, &a.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

SDL_Event button(Uint32 type, Uint32 window)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = PLAY_X;
    e.button.y = PLAY_Y;
    return e;
}

}  // namespace

int main()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "zim-tap-bench";
    std::filesystem::create_directories(home);
    DeviceProfile& p = profile();
    p.resDir = std::string(ZIM_SOURCE_DIR) + "/res";
    p.homeDir = home.string();
    p.headless = false;
    p.localAddress = "127.0.0.1";
    p.broadcastRedirect = SERVICE_IP;

    int servicePort = 0;
    const int service = bindService(servicePort);
    if (service < 0) {
        std::printf("tap latency: cannot bind %s (run in a network namespace with lo up)\n", SERVICE_IP);
        return 1;
    }

    screenBuffer().resize();
    Display& display = Display::instance();
    if (!display.open()) {
        std::printf("tap latency: no SDL offscreen driver\n");
        return 1;
    }
    Osp::Ui::setDisplayOpen(true);
    EventLoop& loop = EventLoop::instance();
    loop.setIdleHook([] { Display::instance().pollInput(); });
    const Uint32 window = SDL_GetWindowID(static_cast<SdlDisplay&>(display).window());

    auto form = std::make_unique<myForm>();
    form->createSkin();
    form->m_started = true;  // no discovery: the session is opened by hand below
    form->m_searchDelay = -1;
    form->setTimer(100);
    Osp::Ui::setInputForm(form.get());
    form->m_client.m_serverIP = Osp::Base::String(SERVICE_IP);
    form->m_client.m_serverPort = servicePort;
    form->m_client.m_state = 2;
    form->onCallback(Osp::Base::String("peer_open"), &form->m_client, nullptr);

    // The service side: records when each "media.play" arrives.
    std::atomic<bool> stop{false};
    std::atomic<long long> releasedAt{0};
    std::vector<double> ms;
    std::atomic<int> received{0};
    std::thread listener([&] {
        char buf[2048];
        while (!stop) {
            pollfd pfd{service, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(service, buf, sizeof buf - 1, 0);
            if (n <= 0) continue;
            const long long now = Clock::now().time_since_epoch().count();
            if (std::strncmp(buf, "media.play", 10) != 0) continue;
            ms.push_back((now - releasedAt.load()) / 1e6);
            ++received;
        }
    });
    // The window system: a press, a pause, a release, at uneven moments
    // against the remote's tick.
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < TAPS; ++i) {
            SDL_Event down = button(SDL_MOUSEBUTTONDOWN, window), up = button(SDL_MOUSEBUTTONUP, window);
            SDL_PushEvent(&down);
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + (i * 37) % 90));
            releasedAt = Clock::now().time_since_epoch().count();
            SDL_PushEvent(&up);
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            while (received.load() <= i && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(60 + (i * 53) % 70));
        }
        stop = true;
    });
    while (!stop) loop.runOnce(1000);
    user.join();
    listener.join();

    form.reset();
    Osp::Ui::setInputForm(nullptr);
    loop.setIdleHook(nullptr);
    Osp::Ui::setDisplayOpen(false);
    Display::resetInstance();
    ::close(service);
    std::filesystem::remove_all(home);

    if (ms.size() < static_cast<size_t>(TAPS)) {
        std::printf("tap latency: only %zu of %d taps arrived\n", ms.size(), TAPS);
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "tap latency, release -> datagram over %d taps: median %.2f ms, p90 %.2f ms, max %.2f ms"
        " (the remote's tick: 100 ms)\n",
        TAPS, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    return 0;
}
