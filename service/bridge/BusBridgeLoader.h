#pragma once
// The D-Bus bridge module (see BusBridge.h), found and checked by ModuleLoader.

#include <string>

#include "service/bridge/BusBridge.h"

namespace zimsvc {

class BusBridgeLoader {
public:
    static constexpr const char* FILE_NAME = "zim-media-service-dbus.so";

    // The bridge, loaded on first call and kept for the process's life; null
    // with `why` set (in one line, naming the paths tried) when it cannot be had.
    static const BusBridge* bridge(std::string& why);
};

}  // namespace zimsvc
