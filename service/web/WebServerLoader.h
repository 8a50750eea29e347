#pragma once
// Finds and loads the web server module (see WebServer.h) where the D-Bus
// bridge is looked for: beside the service's executable, then where installing
// puts it relative to the executable. Only those absolute paths are tried.

#include <string>
#include <vector>

#include "service/web/WebServer.h"

namespace zimsvc {

class WebServerLoader {
public:
    static constexpr const char* FILE_NAME = "zim-media-service-web.so";

    // The module, loaded on first call and kept for the process's life; null
    // with `why` set (one line, naming the paths tried) when it cannot be had.
    static const WebServerModule* module(std::string& why);
    static std::vector<std::string> candidates();
};

}  // namespace zimsvc
