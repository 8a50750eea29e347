/*
 * Walks the candidate paths in order and settles on the first file that exists: it is mapped, its
 * entry function is called and the stamp it returns is compared with this build's. A file that
 * exists but fails to load or to match ends the search; the next path is not tried. Paths skipped
 * as absent are collected for the final message.
 */
#include "service/base/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "service/base/InstallLayout.h"

#ifndef ZIM_VERSION
#define ZIM_VERSION "unknown"
#endif

namespace zimsvc {

std::vector<std::string> ModuleLoader::candidates(const char* fileName)
{
    if (InstallLayout::executableDir().empty()) return {};
    return {InstallLayout::besideExecutable(fileName), InstallLayout::installedHelper(fileName)};
}

const void* ModuleLoader::loadStamped(const ModuleKind& kind, std::string& why)
{
    const std::string what = kind.what;
    std::string tried;
    for (const std::string& path : candidates(kind.fileName)) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Never closed once accepted: what the module makes may live until
        // the service ends.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            why = "cannot load " + what + ": " + std::string(e ? e : path);
            return nullptr;
        }
        auto entry = reinterpret_cast<const ModuleStamp* (*)()>(dlsym(handle, kind.entry));
        const ModuleStamp* stamp = entry ? entry() : nullptr;
        // The order of the tests matters: the version pointer is read only once the stamp is
        // non-null and its number agrees, and compared only when it is non-null. A missing entry
        // function ends up here too, as a null stamp.
        if (!stamp || stamp->abi != kind.abi || !stamp->version || std::strcmp(stamp->version, ZIM_VERSION) != 0) {
            why = what + " " + path + " belongs to another version of the service (want " ZIM_VERSION ")";
            // This may unmap the module, so the stamp must not be read afterwards.
            dlclose(handle);
            return nullptr;
        }
        return stamp;
    }
    why = what + " " + kind.fileName + " is not installed (looked in " + tried + ")";
    return nullptr;
}

}  // namespace zimsvc
