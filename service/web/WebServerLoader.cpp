/*
 * Walks the candidate paths in order and loads the first file that exists, keeping its table only
 * when the stamp fits this build. A file that exists but cannot be used ends the search with its
 * reason in `why`; later candidates are not tried.
 */
#include "service/web/WebServerLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "service/bridge/BusBridgeLoader.h"

#ifndef ZIM_VERSION
#define ZIM_VERSION "unknown"
#endif

namespace zimsvc {

std::vector<std::string> WebServerLoader::candidates()
{
    // The same folders as the bridge's, so both travel together.
    std::vector<std::string> out;
    // Relies on each bridge path ending in the bridge's file name: cutting that many characters
    // leaves the folder, to which this module's name is joined.
    for (std::string path : BusBridgeLoader::candidates())
        out.push_back(path.substr(0, path.size() - std::strlen(BusBridgeLoader::FILE_NAME)) + FILE_NAME);
    return out;
}

const WebServerModule* WebServerLoader::module(std::string& why)
{
    // Only success is remembered; after a failure the next call searches again.
    static const WebServerModule* loaded = nullptr;
    if (loaded) return loaded;
    std::string tried;
    for (const std::string& path : candidates()) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Never closed: a server it made may be running until the service ends.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read, so it is called once and kept.
            const char* e = dlerror();
            why = "cannot load the web server: " + std::string(e ? e : path);
            return nullptr;
        }
        auto entry = reinterpret_cast<const WebServerModule* (*)()>(dlsym(handle, ZIM_WEB_SERVER_ENTRY));
        const WebServerModule* m = entry ? entry() : nullptr;
        if (!m || m->abi != WEB_SERVER_ABI || !m->version || std::strcmp(m->version, ZIM_VERSION) != 0) {
            why = "the web server " + path + " belongs to another version of the service (want " ZIM_VERSION ")";
            dlclose(handle);
            return nullptr;
        }
        loaded = m;
        return loaded;
    }
    why = "the web server " + std::string(FILE_NAME) + " is not installed (looked in " + tried + ")";
    return nullptr;
}

}  // namespace zimsvc
