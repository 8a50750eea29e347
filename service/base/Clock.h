#pragma once
// The service's one clock: milliseconds of the steady clock, which no change
// of the wall time moves. Every interval, rate and deadline is measured on it.

#include <chrono>

namespace zimsvc {

inline long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace zimsvc
