#pragma once
// The platform string with a byte-string constructor and a character search
// that answers -1 instead of a result code.

#include "platform/base/String.h"

class bStr : public Osp::Base::String {
public:
    bStr() = default;
    bStr(const Osp::Base::String& text) : Osp::Base::String(text) {}
    // Bytes up to the first 0x00, one character per byte (0x80 to 0xFF as U+0080 to U+00FF).
    bStr(const char* bytes) : Osp::Base::String(bytes) {}

    // Index of the first character with code c (0 to 255) at or after start; -1 when
    // there is none or start lies outside the text.
    int findChar(char c, int start) const;
};
