// One position report (a text and a slider change) from the datagram to the
// frame presented, headless and in a window (SDL offscreen driver, software
// renderer), beside a whole repaint with a whole present of the same skin in
// the same run. Prints medians, their ratio and the pixels each present copied;
// the ratio is the median of 7 runs of 400 reports each.
// Loopback only: the report is sent from 127.0.0.1 to the form's command port.

#include <SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/LoopbackPort.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/DisplayBase.h"
#include "platform/ui/internal/ScreenLink.h"
#include "remote/myForm.h"
#include "screen/bScreenText.h"

namespace {

using Clock = std::chrono::steady_clock;
using Osp::Device::screenBuffer;

double microsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool pumpUntil(const std::function<bool()>& cond)
{
    const auto t0 = Clock::now();
    while (!cond()) {
        if (microsSince(t0) > 1e6) return false;
        Osp::Device::EventLoop::instance().runOnce(1);
    }
    return true;
}

struct Figures {
    double reportUs = 0, wholeUs = 0, drawUs = 0;
    double reportPixels = 0;
};

// The form, its command port on loopback and a sender standing in for the service.
bool measure(Figures& out)
{
    myForm form;
    form.createSkin();
    form.m_started = true;  // no discovery
    form.m_searchDelay = -1;
    const int port = freeLoopbackPort();
    form.m_client.m_serverIP = Osp::Base::String("127.0.0.1");
    form.m_cmdPort.setCallback(&form);
    if (!form.m_cmdPort.open(Osp::Base::String("127.0.0.1"), true, true, port)) return false;

    auto* display = dynamic_cast<Osp::Device::DisplayBase*>(&Osp::Device::Display::instance());
    if (!display || !display->open()) return false;
    Osp::Ui::setDisplayOpen(true);

    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    auto presentWhole = [&] {
        form.bScreen::invalidate();
        form.OnDraw();
        screenBuffer().damage.add(Osp::Graphics::Rectangle(0, 0, screenBuffer().width, screenBuffer().height));
        Osp::Ui::presentScreen();
    };
    // Redraws asked for while the skin loaded run first; then the first frame
    // is drawn whole, images decoded.
    while (Osp::Device::EventLoop::instance().runOnce(0)) {}
    ::usleep(200000);  // past the sliders' refusal of values from outside after they were made
    presentWhole();

    const int rounds = 400;
    std::vector<double> report, whole, pixels, draw;
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        // A track of 3:30 playing on: every report moves the text and the bar a little.
        char msg[96];
        const int second = i % 210;
        std::snprintf(msg, sizeof msg, "media.pos %.2f %d:%02d playing 3:30", second / 2.1, second / 60, second % 60);
        form.update();
        // Timed from the datagram waiting in the form's queue: on loopback the
        // send delivers it before it returns, and the sender's cost is not the remote's.
        ::sendto(fd, msg, std::strlen(msg) + 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        const auto t0 = Clock::now();
        ok = pumpUntil([&] { return form.m_textPos->isInvalid(); });
        const auto marked = Clock::now();
        const uint64_t shown = screenBuffer().presented;
        form.refresh();  // what the next tick does
        ok = ok && pumpUntil([&] { return screenBuffer().presented != shown; });
        report.push_back(microsSince(t0));
        draw.push_back(microsSince(marked));
        pixels.push_back(static_cast<double>(display->lastPresentedPixels()));

        const auto t1 = Clock::now();
        presentWhole();
        whole.push_back(microsSince(t1));
    }
    ::close(fd);
    Osp::Ui::setDisplayOpen(false);
    Osp::Device::Display::resetInstance();
    form.closeEvent();
    out.reportUs = median(report);
    out.wholeUs = median(whole);
    out.reportPixels = median(pixels);
    out.drawUs = median(draw);
    return ok;
}

}  // namespace

int main()
{
    auto& p = Osp::Device::profile();
    p.resDir = std::string(ZIM_SOURCE_DIR) + "/res";
    p.localAddress = "127.0.0.1";
    p.broadcastRedirect = "127.0.0.1";  // nothing here broadcasts, but never the LAN
    const double frame = 480.0 * 800.0;
    int status = 0;
    for (bool headless : {true, false}) {
        p.headless = headless;
        if (!headless) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        constexpr int RUNS = 7;
        std::vector<Figures> runs;
        for (int run = 0; run < RUNS; ++run) {
            Figures f;
            if (!measure(f)) break;
            runs.push_back(f);
        }
        if (runs.size() < static_cast<size_t>(RUNS)) {
            std::printf("%s: could not be measured\n", headless ? "headless" : "window");
            status = 1;
            continue;
        }
        // The run with the median ratio, so its figures belong together.
        std::sort(runs.begin(), runs.end(),
                  [](const Figures& a, const Figures& b) { return a.reportUs / a.wholeUs < b.reportUs / b.wholeUs; });
        const Figures& f = runs[RUNS / 2];
        std::printf(
            "%-8s position report, datagram to frame presented: %7.1f us, %6.0f pixels presented (%.2f %% of "
            "the frame)\n",
            headless ? "headless" : "window", f.reportUs, f.reportPixels, 100.0 * f.reportPixels / frame);
        std::printf("%-8s   of which redraw request to frame presented:  %7.1f us\n", headless ? "headless" : "window",
                    f.drawUs);
        std::printf(
            "%-8s whole repaint + whole present:               %7.1f us; ratio %.3f, median of %d runs "
            "(target <= 0.1)\n",
            headless ? "headless" : "window", f.wholeUs, f.reportUs / f.wholeUs, RUNS);
    }
    return status;
}
