/*
 * Keeps one date and time and converts it to and from text. A new object holds the local time, and
 * the update calls replace it only when the clock could be read. Parsing collects six numbers and
 * passes them to set, where the platform decides whether such a date exists. The formatters print
 * the stored fields without converting time zones, so call updateUTC before getTZ if its "Z" is to
 * be true.
 */
#include "util/bTime.h"

#include "platform/system/SystemTime.h"

using Osp::Base::DateTime;
using Osp::Base::IsFailed;
using Osp::Base::String;
using Osp::System::SystemTime;

bTime::bTime() { updateLocal(); }

bool bTime::updateUTC()
{
    DateTime now;
    if (IsFailed(SystemTime::GetCurrentTime(Osp::System::UTC_TIME, now))) return false;
    m_time = now;
    return true;
}

bool bTime::updateLocal()
{
    DateTime now;
    if (IsFailed(SystemTime::GetCurrentTime(Osp::System::WALL_TIME, now))) return false;
    m_time = now;
    return true;
}

result bTime::set(int year, int month, int day, int hour, int minute, int second)
{
    return m_time.SetValue(year, month, day, hour, minute, second);
}

result bTime::setTZ(const String& text)
{
    // Numbers are capped so that a long run of digits cannot overflow; such a
    // number is out of range for every field anyway.
    constexpr long long CAP = 1000000000LL;
    long long n[6] = {0, 0, 0, 0, 0, 0};
    int current = 0;
    bool slash = false, dot = false, afterDigit = false;

    // Any run of other characters ends a number, and leading ones are skipped because `current`
    // moves on only after a digit. "03/05/2011 14:07:09" gives 3, 5, 2011, 14, 7, 9, and the slash
    // makes 3 the month.
    for (int i = 0; i < text.GetLength() && current < 6; ++i) {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            n[current] = n[current] * 10 + (c - u'0');
            // The cap also keeps every number within int for the casts at the end.
            if (n[current] > CAP) n[current] = CAP;
            afterDigit = true;
            continue;
        }
        // Only separators before the third number choose the date order, so a dot or slash further
        // on has no effect. If both occur, the slash wins.
        if (current < 2) {
            if (c == u'/') slash = true;
            else if (c == u'.') dot = true;
        }
        if (afterDigit) ++current;
        afterDigit = false;
    }

    long long year, month, day;
    if (slash) {
        month = n[0];
        day = n[1];
        year = n[2];
    } else if (dot) {
        day = n[0];
        month = n[1];
        year = n[2];
    } else {
        year = n[0];
        month = n[1];
        day = n[2];
    }
    return set(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(n[3]),
               static_cast<int>(n[4]), static_cast<int>(n[5]));
}

void bTime::getStr(String& out) const { out = m_time.ToString(); }

void bTime::getDateStr(String& out) const
{
    out = m_time.ToString();
    int blank = -1;
    out.IndexOf(u' ', 0, blank);
    // Without a blank the whole text is kept.
    if (blank > 0) out = out.Mid(0, blank);
}

void bTime::getTimeStr(String& out) const { out.Format(64, "%02d:%02d:%02d", hour(), min(), sec()); }

void bTime::getID(String& out) const
{
    out.Format(256, "%d%02d%02d_%02d%02d%02d", year(), month(), day(), hour(), min(), sec());
}

void bTime::getTZ(String& out) const
{
    out.Format(256, "%d-%02d-%02dT%02d:%02d:%02dZ", year(), month(), day(), hour(), min(), sec());
}

// 3725 seconds are 62 whole minutes or 1 whole hour: mode 0 gives "62:05", mode 1 "01:02" and mode
// 2 "01:02:05". A negative mode picks 1 here and returns it, so a caller can pass it on to format
// a second time in the same form.
int bTime::formatTime(String& out, int seconds, int mode)
{
    int minutes = seconds / 60;
    int hours = minutes / 60;
    if (mode < 0) mode = hours != 0 ? 1 : 0;
    if (mode >= 2) out.Format(16, "%02d:%02d:%02d", hours, minutes % 60, seconds % 60);
    else if (mode == 1) out.Format(16, "%02d:%02d", hours, minutes % 60);
    else out.Format(16, "%02d:%02d", minutes, seconds % 60);
    return mode;
}
