/*
 * Rewrites a string in one pass: the bytes are first made well-formed UTF-8, then read one code
 * point at a time, and each is copied, backslash-escaped or spelled out as hex. The markup step is
 * separate and escapes only the three markup characters, leaving control characters as they are.
 */
#include "service/base/DisplayText.h"

#include <cstdio>

#include "service/base/Utf8.h"

namespace zimsvc { namespace DisplayText {

namespace {

bool reorders(char32_t cp)
{
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F ||
           cp == 0x061C || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string safe(const std::string& bytes)
{
    const std::string text = utf8::fromWire(bytes);
    std::string out;
    char buf[16];
    for (size_t at = 0; at < text.size();) {
        const char32_t cp = utf8::next(text, at);
        // A newline comes out as the four characters \x0A. A backslash is doubled further down, so
        // a name that already holds the text \x0A stays distinguishable from a real newline.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(cp));
            out += buf;
        } else if (reorders(cp)) {
            std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
            out += buf;
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else {
            utf8::append(out, cp);
        }
    }
    return out;
}

std::string markup(const std::string& text)
{
    std::string out;
    // Going byte by byte is sound because & < > are ASCII and never occur inside a multi-byte
    // UTF-8 sequence.
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}}  // namespace zimsvc::DisplayText
