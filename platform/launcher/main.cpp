// The zimcontrol executable: fills the device profile from the command line,
// opens the window (or falls back to headless) and hands over to the
// application's entry routine.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/display/Display.h"
#include "platform/graphics/Font.h"
#include "platform/launcher/LauncherEnvironment.h"
#include "platform/launcher/LauncherOptions.h"

// The application's exported entry routine (C linkage, as a loaded module has).
extern "C" int OspMain(int argc, char** argv);

#ifndef ZIM_SOURCE_DIR
#define ZIM_SOURCE_DIR "."
#endif

using Osp::Device::Display;
using Osp::Launcher::LauncherEnvironment;
using Osp::Launcher::LauncherOptions;

int main(int argc, char** argv)
{
    const std::string program = "zimcontrol";
    const LauncherEnvironment env = LauncherEnvironment::fromProcess(argv[0], ZIM_SOURCE_DIR);

    LauncherOptions options;
    std::string message;
    switch (LauncherOptions::parse(argc, argv, env, options, message)) {
    case LauncherOptions::Help:
        std::fputs(LauncherOptions::usage(program).c_str(), stdout);
        return 0;
    case LauncherOptions::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), message.c_str(),
                     program.c_str());
        return 2;
    case LauncherOptions::Run:
        break;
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
    if (!options.profile.headless && !Display::instance().open()) {
        std::fprintf(stderr, "%s: no window could be opened; running headless\n",
                     program.c_str());
        Display::resetInstance();
        options.profile.headless = true;
        options.applyHeadlessDefaults();
        Osp::Device::profile() = options.profile;
    }

    // The application sees its name and the arguments that were not options.
    std::vector<char*> args{argv[0]};
    for (std::string& operand : options.operands) args.push_back(operand.data());
    args.push_back(nullptr);
    const int rc = OspMain(static_cast<int>(args.size() - 1), args.data());

    const std::string shot = Display::instance().writtenScreenshot();
    Display::resetInstance();
    if (!shot.empty()) std::printf("screenshot: %s\n", shot.c_str());
    // A runner result is up to 16 bits; keep a failure visible in the 8-bit exit status.
    return rc == 0 ? 0 : 1;
}
