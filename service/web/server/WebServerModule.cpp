// The web server module's one entry (see WebServer.h): the only file that
// makes libmicrohttpd part of the service's process.

#include "service/web/server/MhdWebServer.h"

#ifndef ZIM_VERSION
#define ZIM_VERSION "unknown"
#endif

namespace {

zimsvc::WebServer* create(const zimsvc::WebOptions& options, const zimsvc::WebParts& parts)
{
    return new zimsvc::MhdWebServer(options, parts);
}

const zimsvc::WebServerModule MODULE = {{zimsvc::WEB_SERVER_ABI, ZIM_VERSION}, &create};

}  // namespace

extern "C" const zimsvc::ModuleStamp* zimWebServer() { return &MODULE.stamp; }
