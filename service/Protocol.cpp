/*
 * Turns datagram bytes into messages and player state into report lines, keeping no state between
 * calls. On the way in, a datagram is split at its NULs and a message can then be split into a
 * word and its argument. On the way out, each report reads the player afresh and, in nearly every
 * case, joins a vocabulary word and its value with one blank. Names and titles of unknown length
 * are cut to the message limit, while the shortlist keeps within it by leaving out whole items.
 */
#include "service/Protocol.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zimsvc {

std::vector<std::string> splitMessages(const char* bytes, size_t length)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        // The end is tested first, so bytes[length] is never read. "a", NUL, NUL, "b" gives "a"
        // and "b", as an empty piece fails i > start.
        if (i == length || bytes[i] == '\0') {
            if (i > start) out.emplace_back(bytes + start, i - start);
            start = i + 1;
        }
    }
    return out;
}

std::string clockText(long long seconds)
{
    // A negative time would put minus signs inside the fields, so it counts as 0; 3725 gives
    // "1:02:05".
    if (seconds < 0) seconds = 0;
    char buf[32];
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
    return buf;
}

void splitCommand(const std::string& line, std::string& word, std::string& argument)
{
    size_t blank = line.find(' ');
    // Without a blank, find returns npos and substr takes the whole line. Only the first blank is
    // dropped, so further ones stay in the argument.
    word = line.substr(0, blank);
    argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

namespace {
std::string cut(std::string text)
{
    if (text.size() > MAX_TEXT) text.resize(MAX_TEXT);
    return text;
}

// The report's word and, after one blank, its argument.
std::string said(MediaWords::WordId id, const std::string& argument)
{
    return std::string(MediaWords::text(id)) + " " + argument;
}

std::string number(const char* format, double value)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}
}  // namespace

std::string reportApp(const std::string& name) { return cut(said(MediaWords::APP, name)); }
std::string reportTitle(const Player& p) { return cut(said(MediaWords::TITLE, p.title())); }

std::string reportPosition(const Player& p)
{
    if (!p.present()) return "media.pos 0";  // no "0:00 [1/1] 0:00" of a track nobody plays
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.2f %s [%d/%d] %s", p.positionPercent(), clockText(p.positionMs() / 1000).c_str(),
                  p.current() + 1, p.trackCount(), clockText(p.durationMs() / 1000).c_str());
    return said(MediaWords::POS, buf);
}

std::string reportVolume(const Player& p)
{
    double v = p.volume();
    // A whole volume goes out without decimals: 80 as "80", 42.5 as "42.50".
    return said(MediaWords::VOLUME, number(v == std::floor(v) ? "%.0f" : "%.2f", v));
}

std::string reportSpeed(const Player& p) { return said(MediaWords::SPEED, p.playing() ? "1.0" : "0"); }
std::string reportShuffle(const Player& p) { return said(MediaWords::SHUFFLE, p.shuffle() ? "1" : "0"); }
std::string reportRepeat(const Player& p) { return said(MediaWords::REPEAT, p.repeat() ? "1" : "0"); }
std::string reportTrack(const Player& p) { return said(MediaWords::TRACK, std::to_string(p.current() + 1)); }

std::string reportShortlist(const Player& p, int count, int firstTrack)
{
    int n = p.trackCount();
    if (count > n) count = n;
    if (count < 1) count = 1;
    // The current track sits near the middle of the window where the list
    // allows, unless the phone scrolled to a window of its own.
    int first = firstTrack > 0 ? firstTrack - 1 : p.current() - count / 2;
    // With 31 tracks, a count of 5 and index 29 current, first is 27 and moves back to 26. An
    // empty list gives -1 here, which the next line raises to 0.
    if (first > n - count) first = n - count;
    if (first < 0) first = 0;

    std::string out = said(MediaWords::SHORTLIST, std::to_string(first + 1) + " ");
    for (int i = first; i < first + count; ++i) {
        // A tab or line break inside a name would split it into rows of its own.
        std::string item = p.itemText(i);
        for (char& c : item)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        // The tab before every item but the first counts too, so an item goes in whole or the list
        // ends there.
        size_t extra = item.size() + (i > first ? 1 : 0);
        if (out.size() + extra > MAX_TEXT) break;
        if (i > first) out += '\t';
        out += item;
    }
    return out;
}

std::string reportClose() { return std::string(MediaWords::text(MediaWords::CLOSE)); }

std::string readable(const char* bytes, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, a byte such as 0xC3 would be negative and print as more than two
        // hex digits.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        char buf[8];
        if (c == 0) out += "\\0";
        else if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";  // the log shows the text in quotes
        else if (c == '\t') out += "\\t";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace zimsvc
