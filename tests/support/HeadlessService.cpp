/*
 * Turns the options a test filled in into the service's argument list; a field left empty, zero or
 * false adds nothing.
 */
#include "tests/support/HeadlessService.h"

#include <filesystem>

namespace zimtest {

std::string serviceProgram() { return (std::filesystem::path(ZIM_BINARY_DIR) / "zim-media-service").string(); }

std::vector<std::string> HeadlessService::args() const
{
    std::vector<std::string> out = {serviceProgram()};
    if (!player.empty()) out.insert(out.end(), {"--player", player});
    if (!bind.empty()) out.insert(out.end(), {"--bind", bind});
    if (discoveryPort) out.insert(out.end(), {"--discovery-port", std::to_string(discoveryPort)});
    if (commandPort) out.insert(out.end(), {"--command-port", std::to_string(commandPort)});
    if (webPort) out.insert(out.end(), {"--web-port", std::to_string(webPort)});
    if (log) out.push_back("--log");
    if (approveAll) out.push_back("--approve-all");
    // Extra arguments come last and unchecked, so an option that takes a value needs both parts
    // here, in order.
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

}  // namespace zimtest
