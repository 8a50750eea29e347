#pragma once
// A date and time with the text forms the framework uses: time of day, a compact
// identifier, a universal time stamp, durations, and a reader for three date orders.

#include "platform/base/DateTime.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"

class bTime {
public:
    // The current local time.
    bTime();

    bool updateUTC();
    bool updateLocal();

    // The platform's result: E_INVALID_ARG for a date or time that does not exist,
    // in which case the stored value stays as it was.
    result set(int year, int month, int day, int hour, int minute, int second);
    // Reads "2011-03-05T14:07:09Z", "03/05/2011 14:07:09" (month first) or
    // "05.03.2011 14:07:09" (day first); missing numbers are 0.
    result setTZ(const Osp::Base::String& text);

    int year() const { return m_time.GetYear(); }
    int month() const { return m_time.GetMonth(); }
    int day() const { return m_time.GetDay(); }
    int hour() const { return m_time.GetHour(); }
    int min() const { return m_time.GetMinute(); }
    int sec() const { return m_time.GetSecond(); }

    void getStr(Osp::Base::String& out) const;
    void getDateStr(Osp::Base::String& out) const;
    void getTimeStr(Osp::Base::String& out) const;  // 14:07:09
    void getID(Osp::Base::String& out) const;       // 20110305_140709
    void getTZ(Osp::Base::String& out) const;       // 2011-03-05T14:07:09Z

    // A duration: mode 0 "mm:ss" (minutes not reduced), 1 "hh:mm", 2 or more
    // "hh:mm:ss"; below 0 picks 1 when there is a whole hour, else 0. Returns the mode used.
    static int formatTime(Osp::Base::String& out, int seconds, int mode);

    Osp::Base::DateTime m_time;
};
