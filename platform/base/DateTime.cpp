/*
 * Validates calendar dates and times before storing them, and compares and prints them by their
 * six fields.
 */
#include "platform/base/DateTime.h"

namespace Osp { namespace Base {

// 1900 divides by 100 but not by 400, so it is a common year; 2000 divides by 400 and is a leap
// year.
bool DateTime::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DateTime::GetDaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return days[month - 1];
}

result DateTime::SetValue(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1 || year > 9999) return E_INVALID_ARG;
    // A month outside 1 to 12 has 0 days, so no day can pass and the month needs no test of its
    // own.
    if (day < 1 || day > GetDaysInMonth(year, month)) return E_INVALID_ARG;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return E_INVALID_ARG;
    m_year = year;
    m_month = month;
    m_day = day;
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    return E_SUCCESS;
}

result DateTime::SetValue(const DateTime& other)
{
    *this = other;
    return E_SUCCESS;
}

String DateTime::ToString() const
{
    String s;
    // A stored value takes 19 characters, well within the limit of 32.
    s.Format(32, "%04d-%02d-%02d %02d:%02d:%02d", m_year, m_month, m_day, m_hour, m_minute, m_second);
    return s;
}

bool DateTime::operator==(const DateTime& o) const
{
    return m_year == o.m_year && m_month == o.m_month && m_day == o.m_day && m_hour == o.m_hour &&
           m_minute == o.m_minute && m_second == o.m_second;
}

}}  // namespace Osp::Base
