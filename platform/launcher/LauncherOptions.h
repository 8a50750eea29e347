#pragma once
// The launcher's command line, turned into a device profile. Kept apart from
// main() so it can be tested without starting the application.

#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/launcher/LauncherEnvironment.h"

namespace Osp { namespace Launcher {

struct LauncherOptions {
    enum Outcome { RUN, HELP, VERSION, ERROR };

    static constexpr double HEADLESS_RUN_FOR_SECONDS = 5;
    static constexpr double MAX_RUN_FOR_SECONDS = 365.0 * 24 * 60 * 60;
    static constexpr const char* HEADLESS_SCREENSHOT = "zimcontrol-screen.png";

    Device::DeviceProfile profile;
    bool runForGiven = false;
    bool screenshotGiven = false;
    bool headlessForLackOfDisplay = false;  // a window was wanted, but there is no display
    bool testFont = false;                  // the fixed-metrics test font, so frames can be checked pixel by pixel

    // Fills out from argv (getopt_long; argv may be reordered). Error leaves a
    // one-line reason in message.
    static Outcome parse(int argc, char** argv, const LauncherEnvironment& env, LauncherOptions& out,
                         std::string& message);
    static std::string usage(const std::string& program);

    // <exe>/../share/zimcontrol/res when it exists, else <source>/res.
    static std::string defaultResDir(const LauncherEnvironment& env);
    // $XDG_DATA_HOME/zimcontrol, else ~/.local/share/zimcontrol.
    static std::string defaultHomeDir(const LauncherEnvironment& env);

    // A headless run ends by itself and leaves a screenshot unless told otherwise.
    void applyHeadlessDefaults();
    // Why the screenshot a headless run leaves cannot be written (the default
    // one as much as one asked for); empty when it can, or there is none.
    std::string screenshotProblem() const;
};

}}  // namespace Osp::Launcher
