#pragma once
// The built-in playlist of the stand-in player. Artists and titles are made up.

#include <vector>

#include "service/players/Track.h"

namespace zimsvc {

const std::vector<Track>& builtInPlaylist();

}  // namespace zimsvc
