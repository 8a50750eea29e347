#pragma once
// The web server module (see WebServer.h), found and checked by ModuleLoader
// in the same folders as the D-Bus bridge, so both travel together.

#include <string>

#include "service/web/WebServer.h"

namespace zimsvc {

class WebServerLoader {
public:
    static constexpr const char* FILE_NAME = "zim-media-service-web.so";

    // The module, loaded on first call and kept for the process's life; null
    // with `why` set (one line, naming the paths tried) when it cannot be had.
    static const WebServerModule* module(std::string& why);
};

}  // namespace zimsvc
