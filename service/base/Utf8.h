#pragma once
// The one strict UTF-8 reader of the service. Text from the wire and from
// players is bytes: UTF-8 where it is well formed, else one byte per character
// (ISO-8859-1, as the phone reads every byte). A sequence that has the shape
// of UTF-8 but is not allowed (an overlong form, a surrogate, a code point past
// U+10FFFF) becomes U+FFFD, never the character it pretends to be.

#include <cstddef>
#include <string>

namespace zimsvc { namespace utf8 {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool valid(const std::string& bytes);
// The code point at `at`, moving `at` past it: a well-formed sequence, U+FFFD
// for a disallowed one (moving past the bytes of its shape), or one byte as
// ISO-8859-1 when the bytes have no UTF-8 shape at all.
char32_t next(const std::string& bytes, size_t& at);
// The bytes as well-formed UTF-8, by next().
std::string fromWire(const std::string& bytes);
void append(std::string& out, char32_t codePoint);

}}  // namespace zimsvc::utf8
