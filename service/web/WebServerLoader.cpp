#include "service/web/WebServerLoader.h"

namespace zimsvc {

const WebServerModule* WebServerLoader::module(std::string& why)
{
    static const WebServerModule* loaded = nullptr;
    if (!loaded)
        loaded = ModuleLoader::load<WebServerModule>(
            {FILE_NAME, ZIM_WEB_SERVER_ENTRY, WEB_SERVER_ABI, "the web server"}, why);
    return loaded;
}

}  // namespace zimsvc
