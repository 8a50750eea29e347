#include "util/bStr.h"

int bStr::findChar(char c, int start) const
{
    // c is a byte: 0xE9 must find U+00E9, not a negative code.
    char16_t ch = static_cast<char16_t>(static_cast<unsigned char>(c));
    int index = -1;
    if (Osp::Base::IsFailed(IndexOf(ch, start, index))) return -1;
    return index;
}
