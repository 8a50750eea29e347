/*
 * Collects the environment variables and folders that the launcher's defaults are built from into
 * one plain struct.
 */
#include "platform/launcher/LauncherEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Osp { namespace Launcher {

namespace {

// An unset variable and an empty one look the same to callers.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string executableDir(const char* argv0)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link the folder comes from argv0, made absolute against the current
    // directory, and "." is the last resort.
    if (ec || exe.empty()) {
        if (!argv0 || !*argv0) return ".";
        exe = std::filesystem::absolute(argv0, ec);
        if (ec) return ".";
    }
    return exe.parent_path().string();
}

}  // namespace

LauncherEnvironment LauncherEnvironment::fromProcess(const char* argv0, const std::string& sourceDir)
{
    LauncherEnvironment e;
    e.hasDisplay = !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
    e.exeDir = executableDir(argv0);
    e.sourceDir = sourceDir;
    e.xdgDataHome = env("XDG_DATA_HOME");
    e.userHome = env("HOME");
    // $HOME wins; userHome stays empty if the password database has no entry either.
    if (e.userHome.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) e.userHome = pw->pw_dir;
    }
    return e;
}

}}  // namespace Osp::Launcher
