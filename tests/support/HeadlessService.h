#pragma once
// The service program as tests start it, the counterpart of HeadlessRemote:
// the build's zim-media-service with the options a test names, so no test
// spells the command line out by hand.

#include <string>
#include <vector>

namespace zimtest {

struct HeadlessService {
    std::string player = "simulated";  // "simulated", "mpris", or empty for none given
    std::string bind{};                // empty: every interface
    int discoveryPort = 0;             // 0: the service's own default
    int commandPort = 0;
    int webPort = 0;  // 0: not given
    bool log = false;
    bool approveAll = false;
    std::vector<std::string> extra{};  // after the rest, as given

    // The whole command line, the program first.
    std::vector<std::string> args() const;
};

// The build's service program.
std::string serviceProgram();

}  // namespace zimtest
