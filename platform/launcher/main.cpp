// The zimcontrol executable: fills the device profile from the command line,
// opens the window (or falls back to headless) and hands over to the
// application's entry routine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/display/Display.h"
#include "platform/graphics/Font.h"
#include "platform/launcher/LauncherEnvironment.h"
#include "platform/launcher/LauncherOptions.h"

// The application's exported entry routine (C linkage, as a loaded module has).
extern "C" int OspMain(int argc, char** argv);

#ifndef ZIM_SOURCE_DIR
#define ZIM_SOURCE_DIR "."
#endif
#ifndef ZIM_VERSION
#define ZIM_VERSION "unknown"
#endif

using Osp::Device::Display;
using Osp::Launcher::LauncherEnvironment;
using Osp::Launcher::LauncherOptions;

namespace {

// Running without a window is said once, with where its one result goes.
void tellHeadless(const std::string& program, const char* why, const LauncherOptions& options)
{
    const Osp::Device::DeviceProfile& p = options.profile;
    std::string what = "running headless";
    if (p.runForSeconds > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, " for %g s", p.runForSeconds);
        what += seconds;
    }
    if (!p.screenshotPath.empty()) {
        std::error_code ec;
        what += ", screenshot to " + std::filesystem::absolute(p.screenshotPath, ec).string();
    }
    std::fprintf(stderr, "%s: %s; %s (--headless to choose this, --help for options)\n", program.c_str(), why,
                 what.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string program = "zimcontrol";
    const LauncherEnvironment env = LauncherEnvironment::fromProcess(argv[0], ZIM_SOURCE_DIR);

    LauncherOptions options;
    std::string message;
    switch (LauncherOptions::parse(argc, argv, env, options, message)) {
    case LauncherOptions::HELP: std::fputs(LauncherOptions::usage(program).c_str(), stdout); return 0;
    case LauncherOptions::VERSION: std::printf("%s %s\n", program.c_str(), ZIM_VERSION); return 0;
    case LauncherOptions::ERROR:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), message.c_str(), program.c_str());
        return 2;
    case LauncherOptions::RUN: break;
    }

    std::error_code ec;
    std::filesystem::create_directories(options.profile.homeDir, ec);
    if (!std::filesystem::is_directory(options.profile.homeDir, ec)) {
        std::fprintf(stderr, "%s: --home: cannot create the folder '%s'\n", program.c_str(),
                     options.profile.homeDir.c_str());
        return 2;
    }

    Osp::Device::profile() = options.profile;
    Osp::Graphics::Font::UseTestMetrics(options.testFont);
    if (options.headlessForLackOfDisplay) {
        tellHeadless(program, "no display (DISPLAY and WAYLAND_DISPLAY are unset)", options);
    } else if (!options.profile.headless && !Display::instance().open()) {
        Display::resetInstance();
        options.profile.headless = true;
        options.applyHeadlessDefaults();
        Osp::Device::profile() = options.profile;
        if (std::string why = options.screenshotProblem(); !why.empty()) {
            std::fprintf(stderr, "%s: no window could be opened, and %s\n", program.c_str(), why.c_str());
            return 2;
        }
        tellHeadless(program, "no window could be opened", options);
    }

    // The application sees its name; the launcher takes every other argument.
    std::vector<char*> args{argv[0], nullptr};
    const auto started = std::chrono::steady_clock::now();
    const int rc = OspMain(1, args.data());
    // ZIM_LOOP_STATS=1: how often the event loop woke, for tests and
    // benchmarks that check an idle remote sleeps.
    const char* stats = std::getenv("ZIM_LOOP_STATS");
    if (stats && *stats && std::string(stats) != "0") {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "loop: %llu wake-ups in %.2f s, %llu by window input\n",
                     Osp::Device::EventLoop::instance().wakeups(), seconds, Display::instance().inputWakeups());
    }

    const std::string shot = Display::instance().writtenScreenshot();
    Display::resetInstance();
    if (!shot.empty()) std::printf("screenshot: %s\n", shot.c_str());
    else if (rc == 0 && !options.profile.screenshotPath.empty()) {
        // Writable at the start, not at the end: the same failure as at the start.
        std::fprintf(stderr, "%s: could not write the screenshot '%s'\n", program.c_str(),
                     options.profile.screenshotPath.c_str());
        return 2;
    }
    // A runner result is up to 16 bits; keep a failure visible in the 8-bit exit status.
    return rc == 0 ? 0 : 1;
}
