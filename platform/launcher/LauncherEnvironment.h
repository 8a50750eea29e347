#pragma once
// What the launcher's defaults depend on outside its command line, gathered in
// one place so option parsing can be tested without touching the process.

#include <string>

namespace Osp { namespace Launcher {

struct LauncherEnvironment {
    bool hasDisplay = false;  // DISPLAY or WAYLAND_DISPLAY is set
    std::string exeDir;       // folder of the running executable
    std::string sourceDir;    // the source tree the program was built from
    std::string xdgDataHome;  // $XDG_DATA_HOME, may be empty
    std::string userHome;     // $HOME, or the password database's entry

    static LauncherEnvironment fromProcess(const char* argv0, const std::string& sourceDir);
};

}}  // namespace Osp::Launcher
