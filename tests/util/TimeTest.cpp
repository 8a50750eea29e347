/*
 * Checks how bTime prints durations and set times, reads dates written in three orders, refuses
 * dates that do not exist and takes the current time from the wall clock. The tests compare either
 * the printed text or, through expectFields, the six fields from year to second. Tests of the
 * current time first pin the clock with static overrides, which the fixture clears afterwards.
 */
#include <gtest/gtest.h>

#include "platform/system/internal/WallClock.h"
#include "util/bTime.h"

using Osp::Base::E_INVALID_ARG;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;
using Osp::System::WallClock;

namespace {

std::string text(const String& s) { return s.ToUtf8(); }

void expectFields(const bTime& t, int y, int mo, int d, int h, int mi, int s)
{
    EXPECT_EQ(t.year(), y);
    EXPECT_EQ(t.month(), mo);
    EXPECT_EQ(t.day(), d);
    EXPECT_EQ(t.hour(), h);
    EXPECT_EQ(t.min(), mi);
    EXPECT_EQ(t.sec(), s);
}

// Pins the wall clock and the local zone for one test.
class WallClockTest : public ::testing::Test {
protected:
    // The overrides are static and outlast the test object, so without this a later test in the
    // same process would still see the pinned time or zone. It also runs after a failed ASSERT.
    void TearDown() override
    {
        WallClock::ClearOverride();
        WallClock::ClearOffsetOverride();
    }
};

TEST(TimeFormat, DurationsInEveryMode)
{
    // 3723 seconds are 1 h 2 min 3 s. Mode 0 counts all minutes (62:03), mode 1 gives hours and
    // minutes, mode 2 adds the seconds. Mode -1 chooses: 1 for 3723, 0 for 59. The return value is
    // the mode used, so 5 prints like 2 but comes back as 5. Mode 1 cuts seconds off, hence 00:00
    // for 59.
    const struct {
        int seconds;
        int mode;
        const char* out;
        int used;
    } rows[] = {
        {3723, -1, "01:02", 1},   {3723, 0, "62:03", 0},    {3723, 1, "01:02", 1},
        {3723, 2, "01:02:03", 2}, {3723, 5, "01:02:03", 5}, {59, -1, "00:59", 0},
        {59, 0, "00:59", 0},      {59, 1, "00:00", 1},      {59, 2, "00:00:59", 2},
    };
    for (const auto& r : rows) {
        String out;
        EXPECT_EQ(bTime::formatTime(out, r.seconds, r.mode), r.used) << r.seconds << " " << r.mode;
        EXPECT_EQ(text(out), r.out) << r.seconds << " " << r.mode;
    }
}

TEST(TimeFormat, TextFormsOfASetTime)
{
    bTime t;
    ASSERT_EQ(t.set(2011, 3, 5, 14, 7, 9), E_SUCCESS);
    String s;
    t.getTimeStr(s);
    EXPECT_EQ(text(s), "14:07:09");
    t.getID(s);
    EXPECT_EQ(text(s), "20110305_140709");
    t.getTZ(s);
    EXPECT_EQ(text(s), "2011-03-05T14:07:09Z");
    t.getStr(s);
    EXPECT_EQ(text(s), "2011-03-05 14:07:09");
    t.getDateStr(s);
    EXPECT_EQ(text(s), "2011-03-05");
}

TEST(TimeParse, ThreeDateOrders)
{
    // A "/" in the date puts the month first, a "." the day first, anything else here the year
    // first: 1/2/2003 is 2 January, 1.2.2003 is 1 February. Time parts that are not given become
    // 0.
    const struct {
        const char* in;
        int y, mo, d, h, mi, s;
    } rows[] = {
        {"2011-03-05T14:07:09Z", 2011, 3, 5, 14, 7, 9},
        {"03/05/2011 14:07:09", 2011, 3, 5, 14, 7, 9},
        {"05.03.2011 14:07:09", 2011, 3, 5, 14, 7, 9},
        {"1/2/2003", 2003, 1, 2, 0, 0, 0},
        {"1.2.2003", 2003, 2, 1, 0, 0, 0},
        {"2011-03-05", 2011, 3, 5, 0, 0, 0},
        // A "/" or "." in the time part leaves the order alone.
        {"2011-03-05 14/07.09", 2011, 3, 5, 14, 7, 9},
        {"2011-03-05 14.07", 2011, 3, 5, 14, 7, 0},
        {"05.03.2011 14/07/09", 2011, 3, 5, 14, 7, 9},
        // Letters only separate.
        {"y2011m3d5", 2011, 3, 5, 0, 0, 0},
    };
    for (const auto& r : rows) {
        bTime t;
        EXPECT_EQ(t.setTZ(String(r.in)), E_SUCCESS) << r.in;
        expectFields(t, r.y, r.mo, r.d, r.h, r.mi, r.s);
    }
}

TEST(TimeParse, OwnStampReadsBackUnchanged)
{
    bTime a;
    // The six values all differ, so two fields swapped on the way out or back would show.
    ASSERT_EQ(a.set(1999, 12, 31, 23, 59, 58), E_SUCCESS);
    String stamp;
    a.getTZ(stamp);
    bTime b;
    ASSERT_EQ(b.setTZ(stamp), E_SUCCESS);
    expectFields(b, 1999, 12, 31, 23, 59, 58);
}

TEST(TimeParse, DatesThatDoNotExistAreRefusedAndKeepTheValue)
{
    bTime t;
    ASSERT_EQ(t.set(2011, 3, 5, 14, 7, 9), E_SUCCESS);
    // Each row has one field outside its range. 1900 is no leap year because a century must divide
    // by 400, which 2000 below does.
    const struct {
        int y, mo, d, h, mi, s;
    } bad[] = {
        {2011, 13, 1, 0, 0, 0}, {2011, 0, 1, 0, 0, 0},  {2012, 2, 30, 0, 0, 0}, {2011, 2, 29, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0}, {2011, 4, 31, 0, 0, 0}, {2011, 1, 0, 0, 0, 0},  {2011, 1, 1, 24, 0, 0},
        {2011, 1, 1, 0, 60, 0}, {2011, 1, 1, 0, 0, 60}, {0, 1, 1, 0, 0, 0},     {2011, 1, 1, -1, 0, 0},
    };
    for (const auto& b : bad)
        EXPECT_EQ(t.set(b.y, b.mo, b.d, b.h, b.mi, b.s), E_INVALID_ARG) << b.y << "-" << b.mo << "-" << b.d;
    expectFields(t, 2011, 3, 5, 14, 7, 9);

    EXPECT_EQ(t.set(2012, 2, 29, 0, 0, 0), E_SUCCESS) << "leap day";
    EXPECT_EQ(t.set(2000, 2, 29, 0, 0, 0), E_SUCCESS) << "leap century";
    // Through the parser: no digits asks for day 0; a huge number is out of range.
    EXPECT_EQ(t.setTZ(String("no digits")), E_INVALID_ARG);
    EXPECT_EQ(t.setTZ(String("2011-02-30")), E_INVALID_ARG);
    EXPECT_EQ(t.setTZ(String("99999999999999999999-01-01")), E_INVALID_ARG);
    // The last accepted value is the leap day of 2000, so the three refused texts must have left
    // that one in place.
    expectFields(t, 2000, 2, 29, 0, 0, 0);
}

TEST_F(WallClockTest, CurrentTimeInUniversalAndLocalMode)
{
    WallClock::SetOverride(1299334029);  // 2011-03-05 14:07:09 UTC
    // 15 hours back from 14:07:09 is 23:07:09 on the day before, so the date has to move with the
    // hour.
    WallClock::SetOffsetOverride(-15 * 3600);
    bTime t;  // local by default
    expectFields(t, 2011, 3, 4, 23, 7, 9);
    ASSERT_TRUE(t.updateUTC());
    expectFields(t, 2011, 3, 5, 14, 7, 9);

    WallClock::SetOverride(1330558200);  // 2012-02-29 23:30:00 UTC
    // One hour on from 23:30 passes midnight on a leap day and lands in March.
    WallClock::SetOffsetOverride(3600);
    ASSERT_TRUE(t.updateLocal());
    expectFields(t, 2012, 3, 1, 0, 30, 0);

    // Division that rounds toward zero would put -1 on 1 January 1970 with a negative second; the
    // expected fields need rounding down to the day before.
    WallClock::SetOverride(-1);  // before the epoch
    ASSERT_TRUE(t.updateUTC());
    expectFields(t, 1969, 12, 31, 23, 59, 59);
}

TEST_F(WallClockTest, ClockOutsideTheCalendarFailsAndKeepsTheValue)
{
    WallClock::SetOverride(1299334029);
    bTime t;
    ASSERT_TRUE(t.updateUTC());
    // About 12,675 years after 1970, so no zone offset brings it back into range for updateLocal.
    WallClock::SetOverride(400000000000LL);  // past the year 9999
    EXPECT_FALSE(t.updateUTC());
    EXPECT_FALSE(t.updateLocal());
    expectFields(t, 2011, 3, 5, 14, 7, 9);
}

}  // namespace
