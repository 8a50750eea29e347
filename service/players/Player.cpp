/*
 * Turns position and duration into a percentage: 53500 of 214000 ms gives 25.
 */
#include "service/players/Player.h"

namespace zimsvc {

double Player::positionPercent() const
{
    long long duration = durationMs();
    if (duration <= 0) return 0;
    return static_cast<double>(positionMs()) * 100.0 / static_cast<double>(duration);
}

}  // namespace zimsvc
