// The remote connected to the real stand-in service on loopback: one full
// repaint of the default skin beside a memcpy of the frame, the time from a
// received state report to the screen being marked changed, and the remote's
// CPU use over 10 seconds while the service reports the position every second.
// Prints figures and ratios.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bPainter.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "remote/myForm.h"
#include "screen/bScreenList.h"
#include "screen/bScreenText.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool pumpUntil(const std::function<bool()>& cond, double seconds)
{
    auto t0 = Clock::now();
    while (!cond()) {
        if (microsSince(t0) > seconds * 1e6) return false;
        Osp::Device::EventLoop::instance().runOnce(5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string serviceIp = "127.0.0.2";
    std::string bin = argc > 0 ? std::string(argv[0]) : std::string("./remote_bench");
    bin = bin.substr(0, bin.find_last_of('/') + 1);
    std::string service = bin + "zim-media-service";
    std::vector<char*> sargv = {service.data(), const_cast<char*>("--bind"), const_cast<char*>(serviceIp.c_str()),
                                nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, service.c_str(), nullptr, nullptr, sargv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", service.c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto& p = Osp::Device::profile();
    p.headless = true;
    p.resDir = std::string(ZIM_SOURCE_DIR) + "/res";
    p.localAddress = "127.0.0.1";
    p.broadcastRedirect = serviceIp;

    int status = 0;
    {
        myForm form;
        form.createEvent();
        bool connected = pumpUntil([&] { return form.m_playlist && form.m_playlist->count() > 0; }, 10);
        if (!connected) {
            std::fprintf(stderr, "the remote did not connect to the stand-in service\n");
            status = 1;
        } else {
            // (1) a full repaint against memcpy of the frame
            bPainter painter(nullptr, 480, 800);
            std::vector<uint32_t> src(480 * 800, 0xFF102030u), dst(480 * 800);
            const int rounds = 300;
            form.paintEvent(painter);  // decode lazily loaded images first
            auto t0 = Clock::now();
            for (int i = 0; i < rounds; ++i) {
                form.bScreen::invalidate();  // whole: a paint otherwise repaints only what changed
                form.paintEvent(painter);
            }
            double paintUs = microsSince(t0) / rounds;
            t0 = Clock::now();
            for (int i = 0; i < rounds * 10; ++i) {
                std::memcpy(dst.data(), src.data(), src.size() * 4);
                asm volatile("" ::"r"(dst.data()) : "memory");
            }
            double copyUs = microsSince(t0) / (rounds * 10);
            std::printf("repaint of the connected skin: %.1f us; memcpy of the frame: %.1f us; ratio %.1f\n", paintUs,
                        copyUs, paintUs / copyUs);

            // (2) a state report from the service's address until the screen is marked changed.
            // The session's port takes reports from any port of the service's host.
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, serviceIp.c_str(), &from.sin_addr);
            bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(form.m_client.m_serverPort));
            inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            std::vector<double> lat;
            for (int i = 0; i < 2000; ++i) {
                std::string msg = "media.title Artist - Song " + std::to_string(i);
                form.update();
                auto s0 = Clock::now();
                sendto(fd, msg.c_str(), msg.size() + 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                while (!form.m_textTitle->isInvalid() && microsSince(s0) < 1e6)
                    Osp::Device::EventLoop::instance().runOnce(1);
                lat.push_back(microsSince(s0));
            }
            close(fd);
            std::sort(lat.begin(), lat.end());
            std::printf("state report to screen marked changed: median %.1f us, 99th percentile %.1f us\n",
                        lat[lat.size() / 2], lat[lat.size() * 99 / 100]);

            // (3) idle CPU over 10 s while playing (the service starts playing and
            // reports the position every second)
            const Osp::Base::String posBefore = form.m_textPos ? form.m_textPos->text() : Osp::Base::String();
            double c0 = cpuSeconds();
            t0 = Clock::now();
            auto& loop = Osp::Device::EventLoop::instance();
            loop.addTimer(10000, [&] { loop.quit(); });
            loop.run();  // the program's own loop, as the launcher runs it
            loop.resetQuit();
            double wall = microsSince(t0) / 1e6;
            double cpu = cpuSeconds() - c0;
            // A position that never moved would mean no report arrived: the figure would be of an idle loop.
            const bool reportsArrived = form.m_textPos && form.m_textPos->text() != posBefore;
            std::printf("idle CPU while connected and playing: %.2f%% (%.3f s CPU in %.1f s)%s\n", 100.0 * cpu / wall,
                        cpu, wall, reportsArrived ? "" : " -- but no position report arrived");
        }
        form.closeEvent();
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return status;
}
