/*
 * Looks for the bridge module in two places and takes the first file that exists. Only a missing
 * file moves the search on; one that is present but cannot be used ends it with a message. A
 * success is remembered for the whole process, while a failure is not, so the next call searches
 * again.
 */
#include "service/bridge/BusBridgeLoader.h"

#include "service/base/InstallLayout.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#ifndef ZIM_VERSION
#define ZIM_VERSION "unknown"
#endif

namespace zimsvc {

std::vector<std::string> BusBridgeLoader::candidates()
{
    if (InstallLayout::executableDir().empty()) return {};
    // The order decides which copy wins: a module beside the executable is preferred to an
    // installed one.
    return {InstallLayout::besideExecutable(FILE_NAME), InstallLayout::installedHelper(FILE_NAME)};
}

const BusBridge* BusBridgeLoader::bridge(std::string& why)
{
    // Shared by all callers; set only after a module has passed its checks, so a non-null value
    // can be returned at once.
    static const BusBridge* loaded = nullptr;
    if (loaded) return loaded;
    std::string tried;
    for (const std::string& path : candidates()) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Never closed: the players it makes live until the service ends.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror() may return null, and building a string from null is undefined, so the path
            // stands in as the message.
            const char* e = dlerror();
            why = "cannot load the D-Bus bridge: " + std::string(e ? e : path);
            return nullptr;
        }
        auto entry = reinterpret_cast<const BusBridge* (*)()>(dlsym(handle, ZIM_BUS_BRIDGE_ENTRY));
        const BusBridge* b = entry ? entry() : nullptr;
        if (!b || b->abi != BUS_BRIDGE_ABI || !b->version || std::strcmp(b->version, ZIM_VERSION) != 0) {
            why = "the D-Bus bridge " + path + " belongs to another version of the service (want " ZIM_VERSION ")";
            dlclose(handle);
            return nullptr;
        }
        loaded = b;
        return loaded;
    }
    why = "the D-Bus bridge " + std::string(FILE_NAME) + " is not installed (looked in " + tried + ")";
    return nullptr;
}

}  // namespace zimsvc
