#pragma once
// One item of the simulated player's playlist.

#include <string>

namespace zimsvc {

struct Track {
    std::string artist;
    std::string title;
    int seconds;  // duration
};

}  // namespace zimsvc
