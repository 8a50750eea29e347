/*
 * Turns text into numbers and writes the caller's output only on success. The whole-number parsers
 * share parseWhole, which works in 64 bits and applies the caller's limits at the end. Float
 * parses through Double and then narrows.
 */
#include "platform/base/Number.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Osp { namespace Base {

// Base 0 lets the prefix choose: "0x1F" and "#1F" give 31, while "010" gives 10 because a leading
// zero alone does not mean octal.
static bool parseWhole(const String& text, int base, long long min, long long max, long long& out)
{
    std::string s = text.ToLatin1();
    if (s.empty() || s.size() > 64) return false;
    size_t i = 0;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    if (base == 0) {
        base = 10;
        if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else if (i < s.size() && s[i] == '#') {
            base = 16;
            i += 1;
        }
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is refused here.
    if (i >= s.size()) return false;
    unsigned long long v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > (1ULL << 63)) return false;
    }
    long long sv;
    if (neg) {
        if (v > static_cast<unsigned long long>(LLONG_MAX) + 1ULL) return false;
        // The magnitude 2^63 has no positive long long, so it cannot be cast and negated; it maps
        // straight to LLONG_MIN.
        sv = v == static_cast<unsigned long long>(LLONG_MAX) + 1ULL ? LLONG_MIN : -static_cast<long long>(v);
    } else {
        if (v > static_cast<unsigned long long>(LLONG_MAX)) return false;
        sv = static_cast<long long>(v);
    }
    // With the limits of int, "-2147483648" passes and "2147483648" does not.
    if (sv < min || sv > max) return false;
    out = sv;
    return true;
}

result Integer::Parse(const String& text, int& value)
{
    long long v;
    if (!parseWhole(text, 10, INT_MIN, INT_MAX, v)) return E_NUM_FORMAT;
    value = static_cast<int>(v);
    return E_SUCCESS;
}

result Integer::Decode(const String& text, int& value)
{
    long long v;
    if (!parseWhole(text, 0, INT_MIN, INT_MAX, v)) return E_NUM_FORMAT;
    value = static_cast<int>(v);
    return E_SUCCESS;
}

result Long::Parse(const String& text, long long& value)
{
    long long v;
    if (!parseWhole(text, 10, LLONG_MIN, LLONG_MAX, v)) return E_NUM_FORMAT;
    value = v;
    return E_SUCCESS;
}

result Double::Parse(const String& text, double& value)
{
    std::string s = text.ToLatin1();
    if (s.empty() || s.size() > 128) return E_NUM_FORMAT;
    // Only plain decimal forms: no blanks, hex floats, inf or nan from the wire.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return E_NUM_FORMAT;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would fail a good
    // number.
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // Parsing that stops early leaves text over: "1.5e" stops at the "e" and is refused.
    if (end != s.c_str() + s.size() || errno == ERANGE) return E_NUM_FORMAT;
    value = v;
    return E_SUCCESS;
}

result Float::Parse(const String& text, float& value)
{
    double d;
    result r = Double::Parse(text, d);
    // d is unset after a failure, so it may be read only on success.
    if (r == E_SUCCESS) value = static_cast<float>(d);
    return r;
}

}}  // namespace Osp::Base
