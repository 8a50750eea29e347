/*
 * Reads and writes UTF-8 one code point at a time. All judging of bytes happens in decode();
 * next() uses its code point and length, while valid() looks only at the kind it reports.
 * fromWire() returns well-formed text unchanged and otherwise rebuilds it from next() and
 * append(), so good sequences survive beside bytes that had to be converted.
 */
#include "service/base/Utf8.h"

namespace zimsvc { namespace utf8 {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length a lead byte announces (0: not a lead byte).
size_t announced(unsigned char c)
{
    if (c >= 0xC0 && c < 0xE0) return 2;
    if (c >= 0xE0 && c < 0xF0) return 3;
    if (c >= 0xF0 && c < 0xF8) return 4;
    return 0;
}

enum class Kind { CHARACTER, LONE_BYTE, DISALLOWED };

// One character at `at`: what it is, its code point and its length in bytes.
Kind decode(const std::string& bytes, size_t at, char32_t& cp, size_t& used)
{
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    // These defaults serve every LONE_BYTE return below: a byte E9 with no continuation after it
    // reads as U+00E9, one byte long.
    used = 1;
    cp = lead;
    if (lead < 0x80) return Kind::CHARACTER;
    const size_t length = announced(lead);
    // The length is tested before the following bytes are read, so a sequence cut off by the end
    // of the text is never read past it.
    if (length == 0 || at + length > bytes.size()) return Kind::LONE_BYTE;
    for (size_t k = 1; k < length; ++k)
        if (!continuation(static_cast<unsigned char>(bytes[at + k]))) return Kind::LONE_BYTE;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 that gives 3, then 3 << 6 | 0x29 = U+00E9.
    char32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    used = length;
    // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, so it becomes U+FFFD and not a slash, and both bytes are consumed.
    static constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SHORTEST[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        cp = REPLACEMENT;
        return Kind::DISALLOWED;
    }
    cp = value;
    return Kind::CHARACTER;
}

}  // namespace

// `at` must lie inside the text. It moves by at least one byte, which is what ends the callers'
// loops.
char32_t next(const std::string& bytes, size_t& at)
{
    char32_t cp = 0;
    size_t used = 1;
    decode(bytes, at, cp, used);
    at += used;
    return cp;
}

bool valid(const std::string& bytes)
{
    char32_t cp = 0;
    size_t used = 1;
    for (size_t at = 0; at < bytes.size(); at += used)
        if (decode(bytes, at, cp, used) != Kind::CHARACTER) return false;
    return true;
}

void append(std::string& out, char32_t cp)
{
    // Keeps the output well formed whatever the caller passes in.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC, for example, is written as E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string fromWire(const std::string& bytes)
{
    if (valid(bytes)) return bytes;
    std::string out;
    // Only a first guess at the size: a lone byte from 80 up grows to two bytes.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (size_t at = 0; at < bytes.size();) append(out, next(bytes, at));
    return out;
}

}}  // namespace zimsvc::utf8
