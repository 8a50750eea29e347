#include "platform/graphics/internal/BidiLine.h"

#include <fribidi.h>

#include <atomic>
#include <vector>

namespace Osp { namespace Graphics {

namespace {

std::atomic<size_t> g_reordered{0};

// Code units that make a line need the algorithm: right-to-left scripts'
// blocks (Hebrew to NKo and beyond, their presentation forms), the explicit
// marks and embeddings, and the high surrogates of the astral right-to-left
// blocks (U+10800..U+10FFF, U+1E800..U+1EFFF).
bool needsReorder(char16_t c)
{
    if (c < 0x0590) return false;
    if (c <= 0x08FF) return true;
    if (c == 0x200F || c == 0x202B || c == 0x202E || c == 0x2067) return true;
    if (c >= 0xFB1D && c <= 0xFDFF) return true;
    if (c >= 0xFE70 && c <= 0xFEFE) return true;
    if (c >= 0xD802 && c <= 0xD803) return true;
    if (c >= 0xD83A && c <= 0xD83B) return true;
    return false;
}

// Characters that only steer the algorithm or stand where a ligature took
// two letters: nothing to draw, and no face should be searched for them.
bool invisible(FriBidiChar c)
{
    return c == 0xFEFF || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

size_t bidiLinesReordered() { return g_reordered; }

bool visualLine(const char16_t* s, int n, std::u16string& out)
{
    int i = 0;
    while (i < n && !needsReorder(s[i])) ++i;
    if (i == n) return false;
    ++g_reordered;

    std::vector<FriBidiChar> text;
    text.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n;) {
        char32_t c = s[k++];
        if (c >= 0xD800 && c < 0xDC00 && k < n && s[k] >= 0xDC00 && s[k] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[k++] - 0xDC00);
        text.push_back(c);
    }
    const auto len = static_cast<FriBidiStrIndex>(text.size());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size());
    std::vector<FriBidiArabicProp> joining(text.size());
    fribidi_get_bidi_types(text.data(), len, types.data());
    fribidi_get_bracket_types(text.data(), len, types.data(), brackets.data());
    FriBidiParType dir = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir, levels.data()) == 0) {
        // The algorithm could not run (out of memory): the line as it is.
        out.assign(s, static_cast<size_t>(n));
        return true;
    }
    const FriBidiFlags flags = FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_REORDER_NSM | FRIBIDI_FLAG_SHAPE_ARAB_PRES |
                               FRIBIDI_FLAG_SHAPE_ARAB_LIGA;
    fribidi_get_joining_types(text.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(flags, levels.data(), len, joining.data(), text.data());
    if (fribidi_reorder_line(flags, types.data(), len, 0, dir, levels.data(), text.data(), nullptr) == 0) {
        out.assign(s, static_cast<size_t>(n));
        return true;
    }

    out.clear();
    out.reserve(static_cast<size_t>(n));
    for (FriBidiChar c : text) {
        if (invisible(c)) continue;
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

}}  // namespace Osp::Graphics
