#pragma once
// A calendar date and time of day (proleptic Gregorian, no time zone). Only
// dates that exist can be stored: SetValue refuses the rest and keeps the old value.

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Base {

class DateTime : public Object {
public:
    // 1 January of year 1, midnight.
    DateTime() = default;
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;
    ~DateTime() override = default;

    // E_INVALID_ARG for a date or time that does not exist (month 13,
    // 30 February, 29 February of a common year, hour 24, ...); years 1 to 9999.
    result SetValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    result SetValue(const DateTime& other);

    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    int GetHour() const { return m_hour; }
    int GetMinute() const { return m_minute; }
    int GetSecond() const { return m_second; }

    // "YYYY-MM-DD HH:MM:SS": one blank between the date and the time.
    String ToString() const;

    static bool IsLeapYear(int year);
    static int GetDaysInMonth(int year, int month);  // 0 for a month outside 1 to 12

    bool operator==(const DateTime& o) const;
    bool operator!=(const DateTime& o) const { return !(*this == o); }

private:
    int m_year = 1;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
};

}}  // namespace Osp::Base
