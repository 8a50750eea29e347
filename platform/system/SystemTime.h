#pragma once

#include "platform/base/DateTime.h"
#include "platform/base/Result.h"

namespace Osp { namespace System {

enum TimeMode {
    UTC_TIME = 0,       // universal time
    STANDARD_TIME = 1,  // local standard time, without daylight saving
    WALL_TIME = 2,      // local time as the clock on the wall shows it
};

class SystemTime {
public:
    // Milliseconds on the device clock (monotonic; manual in tests).
    static result GetTicks(long long& ticks);
    // The calendar date and time now (see WallClock). E_INVALID_ARG for an
    // unknown mode, E_SYSTEM when the clock lies outside the years 1 to 9999.
    static result GetCurrentTime(TimeMode mode, Osp::Base::DateTime& dateTime);
};

}}  // namespace Osp::System
