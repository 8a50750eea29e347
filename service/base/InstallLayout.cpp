/*
 * Builds every path by joining a fixed relative part to the folder of the running executable,
 * which is read from /proc on each call.
 */
#include "service/base/InstallLayout.h"

#include <unistd.h>

#include <climits>
#include <cstring>

// Both relative to the installed executable's folder, set by CMake from the
// install directories.
#ifndef ZIM_BRIDGE_FROM_BIN
#define ZIM_BRIDGE_FROM_BIN "../lib/zim-media-service"
#endif
#ifndef ZIM_RES_FROM_BIN
#define ZIM_RES_FROM_BIN "../share/zimcontrol/res"
#endif

namespace zimsvc { namespace InstallLayout {

std::string executableDir()
{
    char path[PATH_MAX];
    // readlink() writes no terminator, so one byte of the buffer is held back for the one set
    // below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string();
}

namespace {

std::string under(const std::string& relative)
{
    const std::string dir = executableDir();
    // An unknown folder has to stay empty: joining anyway would give "/../share/...", an absolute
    // path that has nothing to do with the executable.
    return dir.empty() ? std::string() : dir + "/" + relative;
}

}  // namespace

std::string besideExecutable(const std::string& name) { return under(name); }

std::string installedHelper(const std::string& name)
{
    const std::string dir = under(ZIM_BRIDGE_FROM_BIN);
    return dir.empty() ? std::string() : dir + "/" + name;
}

std::string installedResources() { return under(ZIM_RES_FROM_BIN); }

}}  // namespace zimsvc::InstallLayout
