#pragma once
// The calendar clock behind SystemTime::GetCurrentTime. It reads the system's
// wall clock and time zone; tests pin both so that dates come out exactly.

namespace Osp { namespace System {

class WallClock {
public:
    // Seconds since 1970-01-01 00:00:00 UTC: the override when set, else the system's.
    static long long NowSeconds();
    // Offset of local time (with daylight saving) from UTC at the given instant, in seconds.
    static long LocalOffsetSeconds(long long epochSeconds);
    // Offset of local standard time (without daylight saving) from UTC, in seconds.
    static long StandardOffsetSeconds(long long epochSeconds);

    static void SetOverride(long long epochSeconds);
    static void ClearOverride();
    // Pins both local offsets (tests); ClearOffsetOverride returns to the system zone.
    static void SetOffsetOverride(long offsetSeconds);
    static void ClearOffsetOverride();
};

}}  // namespace Osp::System
