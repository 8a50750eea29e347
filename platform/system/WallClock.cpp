/*
 * Answers clock and zone queries from process-wide pins when they are set and from the system
 * otherwise; the time and the zone offset are pinned separately.
 */
#include "platform/system/internal/WallClock.h"

#include <time.h>

#include <atomic>
#include <chrono>

namespace Osp { namespace System {

namespace {
std::atomic<bool> s_nowPinned{false};
std::atomic<long long> s_now{0};
std::atomic<bool> s_offsetPinned{false};
std::atomic<long> s_offset{0};
}  // namespace

long long WallClock::NowSeconds()
{
    if (s_nowPinned) return s_now;
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

long WallClock::LocalOffsetSeconds(long long epochSeconds)
{
    if (s_offsetPinned) return s_offset;
    time_t t = static_cast<time_t>(epochSeconds);
    struct tm local {};
    // A time that cannot be converted gets offset 0, the same as UTC.
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

long WallClock::StandardOffsetSeconds(long long epochSeconds)
{
    // The same pin answers here as in LocalOffsetSeconds, so a pinned zone shows no daylight
    // saving.
    if (s_offsetPinned) return s_offset;
    time_t t = static_cast<time_t>(epochSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return 0;
    // localtime_r has run tzset(), so timezone holds the zone's standard offset (west positive).
    return local.tm_isdst > 0 ? -timezone : local.tm_gmtoff;
}

void WallClock::SetOverride(long long epochSeconds)
{
    // The value is stored before the flag, so a thread that sees the flag does not read a value
    // from before this call.
    s_now = epochSeconds;
    s_nowPinned = true;
}

void WallClock::ClearOverride() { s_nowPinned = false; }

void WallClock::SetOffsetOverride(long offsetSeconds)
{
    s_offset = offsetSeconds;
    s_offsetPinned = true;
}

void WallClock::ClearOffsetOverride() { s_offsetPinned = false; }

}}  // namespace Osp::System
