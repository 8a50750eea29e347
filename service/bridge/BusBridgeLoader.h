#pragma once
// Finds and loads the D-Bus bridge module (see BusBridge.h). It is looked for
// beside the service's own executable (a build folder), then where installing
// puts it relative to the executable (ZIM_BRIDGE_FROM_BIN, e.g.
// ../lib/zim-media-service), so an installed tree works from any prefix. Only
// those absolute paths are tried: no search path, no environment variable.

#include <string>
#include <vector>

#include "service/bridge/BusBridge.h"

namespace zimsvc {

class BusBridgeLoader {
public:
    static constexpr const char* FILE_NAME = "zim-media-service-dbus.so";

    // The bridge, loaded on first call and kept for the process's life; null
    // with `why` set (in one line, naming the paths tried) when it cannot be had.
    static const BusBridge* bridge(std::string& why);
    // Where it is looked for, in order.
    static std::vector<std::string> candidates();
};

}  // namespace zimsvc
