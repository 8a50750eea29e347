#include "service/bridge/BusBridgeLoader.h"

namespace zimsvc {

const BusBridge* BusBridgeLoader::bridge(std::string& why)
{
    static const BusBridge* loaded = nullptr;
    if (!loaded)
        loaded =
            ModuleLoader::load<BusBridge>({FILE_NAME, ZIM_BUS_BRIDGE_ENTRY, BUS_BRIDGE_ABI, "the D-Bus bridge"}, why);
    return loaded;
}

}  // namespace zimsvc
