/*
 * Reads the device clock for ticks and the wall clock for calendar time. For the latter, the
 * mode's offset is added to the UTC seconds, which are then split into days and seconds of the day
 * and turned into a date.
 */
#include "platform/system/SystemTime.h"

#include "platform/device/Clock.h"
#include "platform/system/internal/WallClock.h"

namespace Osp { namespace System {

result SystemTime::GetTicks(long long& ticks)
{
    ticks = Device::clock().nowMs();
    return Osp::Base::E_SUCCESS;
}

namespace {

// Days since 1970-01-01 to a civil date (Gregorian, any era).
void civilFromDays(long long z, int& y, int& m, int& d)
{
    // Counts from 0000-03-01, so a leap day falls at the end of its year. Day 0 becomes 719468:
    // era 4, year 369 of it, day 306, which gives 1970-01-01.
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

result SystemTime::GetCurrentTime(TimeMode mode, Osp::Base::DateTime& dateTime)
{
    long long now = WallClock::NowSeconds();
    if (now < -100000000000LL || now > 100000000000LL) return Osp::Base::E_SYSTEM;
    long long t = now;
    switch (mode) {
    case UTC_TIME: break;
    case STANDARD_TIME: t += WallClock::StandardOffsetSeconds(now); break;
    case WALL_TIME: t += WallClock::LocalOffsetSeconds(now); break;
    default: return Osp::Base::E_INVALID_ARG;
    }
    // Years 1 to 9999 only: 0001-01-01 is day -719162, 9999-12-31 day 2932896.
    if (t < -719162LL * 86400 || t >= 2932897LL * 86400) return Osp::Base::E_SYSTEM;
    // Rounds down before 1970 too: t = -1 gives day -1 and second 86399, that is 1969-12-31
    // 23:59:59.
    long long days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    long long secs = t - days * 86400;
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    int hour = static_cast<int>(secs / 3600);
    int minute = static_cast<int>(secs / 60 % 60);
    int second = static_cast<int>(secs % 60);
    if (Osp::Base::IsFailed(dateTime.SetValue(y, m, d, hour, minute, second))) return Osp::Base::E_SYSTEM;
    return Osp::Base::E_SUCCESS;
}

}}  // namespace Osp::System
