// Per-pixel effects of bPixmap: colour-key mask, alpha, opacity, grey and
// exposure corrections. Each is one pass over the locked buffer; floating
// steps are only those that decide a table or a threshold.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"

using Osp::Base::Utility::Math;

namespace {

inline int16_t clamp255s(int16_t v) {
    return std::min<int16_t>(std::max<int16_t>(v, 0), 255);
}

// From this many pixels on, correct() builds a green-and-blue pair table.
constexpr long long kPairTableFrom = 65536;

}  // namespace

bool bPixmap::mask(unsigned long key, float tolerance) {
    PixmapLock target(this);
    if (!target) return false;
    const float t2 = tolerance * tolerance;
    const float kr = static_cast<float>((key >> 16) & 0xFF), kg = static_cast<float>((key >> 8) & 0xFF),
                kb = static_cast<float>(key & 0xFF);
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    // The distance is summed in floats: every square and sum stays an integer
    // below 2^24, so it is exact and equals (float) d, and float products
    // vectorise where 32-bit integer ones do not.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const float dr = static_cast<float>(static_cast<int>((c >> 16) & 0xFF)) - kr;
        const float dg = static_cast<float>(static_cast<int>((c >> 8) & 0xFF)) - kg;
        const float db = static_cast<float>(static_cast<int>(c & 0xFF)) - kb;
        const float d = dr * dr + dg * dg + db * db;
        p[i] = d < t2 ? 0u : c;
    }
    return true;
}

void bPixmap::setAlpha(float a) {
    PixmapLock target(this);
    if (!target) return;
    uint32_t alpha;
    if (a < 0)
        alpha = 0;
    else if (a > 1)
        alpha = 255;
    else
        alpha = static_cast<uint32_t>(a * 255.0f);
    const uint32_t top = alpha << 24;
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0x00FFFFFFu) | top;
}

void bPixmap::changeOpacity(float f) {
    PixmapLock target(this);
    if (!target) return;
    const double product = f * 256.0;
    // Any k from 65536 up gives the same pixels; the cap keeps k * A in range.
    uint32_t k = 0;
    if (product >= 65536.0)
        k = 65536;
    else if (product > 0.0)
        k = static_cast<uint32_t>(product);
    // m = k * A is an integer below 2^24, so the float product is exact and
    // multiplies in vector lanes where 32-bit integers do not; m > 255 is
    // exactly when the new alpha m >> 8 is not 0.
    const float kf = static_cast<float>(k);
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    if (k <= 256) {
        // m stays below 65536: no cap, and m > 255 is A above 255 / k.
        const uint32_t clearedUpTo = k ? 255 / k : 255;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t c = p[i];
            const uint32_t a = c >> 24;
            const uint32_t m = static_cast<uint32_t>(static_cast<int>(kf * static_cast<float>(static_cast<int>(a))));
            const uint32_t keep = a > clearedUpTo ? 0xFFFFFFFFu : 0u;
            p[i] = ((c & 0x00FFFFFFu) | ((m >> 8) << 24)) & keep;
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const float m = kf * static_cast<float>(static_cast<int>(c >> 24));
        const int na = std::min(static_cast<int>(m), 65535) >> 8;
        p[i] = na != 0 ? (c & 0x00FFFFFFu) | (static_cast<uint32_t>(na) << 24) : 0u;
    }
}

void bPixmap::gray(bPixmap& source) {
    const int count = source.bufSize();
    create(source.m_width, source.m_height, nullptr);
    PixmapLock src(&source);
    PixmapLock dst(this);
    if (!src || !dst) return;
    const size_t n = std::min({static_cast<size_t>(count < 0 ? 0 : count), src.count(), dst.count()});
    const uint32_t* s = src.pixels();
    uint32_t* d = dst.pixels();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = s[i];
        const uint32_t l = (((c >> 16) & 0xFF) + 2 * ((c >> 8) & 0xFF) + (c & 0xFF)) >> 2;
        d[i] = (c & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
}

bool bPixmap::autoCorrect(double bias) {
    if (m_width == 0 || m_height == 0 || !m_bitmap) return false;
    PixmapLock target(this);
    if (!target) return false;
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    if (n == 0) return false;
    // The mean of R + G + B is all the histogram is used for, and the sum of
    // s over the bins is the sum of s over the pixels: added up directly, in
    // blocks small enough for 32-bit lanes, it vectorises.
    long long sum = 0;  // 64 bits: R+G+B over a large image overflows 32
    constexpr size_t kBlock = 1 << 20;  // 765 * 2^20 < 2^32
    for (size_t start = 0; start < n; start += kBlock) {
        const size_t end = std::min(n, start + kBlock);
        uint32_t part = 0;
        for (size_t i = start; i < end; ++i) {
            const uint32_t c = p[i];
            part += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        }
        sum += part;
    }
    const int mean = static_cast<int>(sum / static_cast<long long>(n));
    const double shift = bias * 256.0;
    int m = mean + (std::isfinite(shift) ? static_cast<int>(std::clamp(shift, -1e9, 1e9)) : 0);
    m = std::clamp(m, 24, 743);
    // The green table T[s] = clamp(s + 150 - m) is computed rather than looked
    // up, and the halvings of R - G and B - G truncate toward zero as / does.
    const int offset = 150 - m;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        // Every intermediate fits 16 bits, which lets the loop run in
        // 16-bit lanes with their native min and max.
        const int16_t r = static_cast<int16_t>((c >> 16) & 0xFF), g = static_cast<int16_t>((c >> 8) & 0xFF),
                      b = static_cast<int16_t>(c & 0xFF);
        const int16_t l = clamp255s(static_cast<int16_t>(r + g + b + offset));
        const uint32_t nr = static_cast<uint16_t>(clamp255s(static_cast<int16_t>(l + static_cast<int16_t>(r - g) / 2)));
        const uint32_t nb = static_cast<uint16_t>(clamp255s(static_cast<int16_t>(l + static_cast<int16_t>(b - g) / 2)));
        p[i] = 0xFF000000u | (nr << 16) | (static_cast<uint32_t>(static_cast<uint16_t>(l)) << 8) | nb;
    }
    return true;
}

bool bPixmap::correct(double gamma, double brightness, double contrast, int x, int y, int w, int h) {
    if (m_width == 0 || m_height == 0 || !m_bitmap) return false;
    if (gamma == 1.0 && brightness == 1.0 && contrast == 1.0) return true;
    // A negative origin would address rows or columns outside the image.
    if (x < 0 || y < 0) return false;
    if (h < 0 || static_cast<long long>(y) + h > m_height) h = m_height - y;
    if (w < 0 || static_cast<long long>(x) + w > m_width) w = m_width - x;
    if (h <= 0 || w <= 0) return false;
    PixmapLock target(this);
    if (!target) return false;
    // One table per channel, each holding its result already in place, so a
    // pixel is three loads and three ors.
    uint32_t tr[256], tg[256], tb[256];
    for (int i = 0; i < 256; ++i) {
        double v = Math::Pow(i / 255.0, 1.0 / gamma) * 255.0 * contrast + (brightness - 1.0) * 255.0;
        if (v > 255.0)
            v = 255.0;
        else if (v < 0.0)
            v = 0.0;
        else if (std::isnan(v))
            v = 0.0;
        const uint32_t t = static_cast<uint32_t>(static_cast<int>(v));
        tr[i] = t << 16;
        tg[i] = t << 8;
        tb[i] = t;
    }
    // Rows of the region count from the bottom edge of the image.
    const int rowLength = target.width();  // the logical width here; the buffer bounds the walk
    const int firstRow = std::max(m_height - y - h, 0), lastRow = std::min(m_height - 1 - y, target.height() - 1);
    const int end = std::min(x + w, target.width());
    const long long area = static_cast<long long>(lastRow - firstRow + 1) * std::max(end - x, 0);
    if (area < kPairTableFrom) {
        for (int row = firstRow; row <= lastRow; ++row) {
            uint32_t* p = target.pixels() + static_cast<size_t>(row) * rowLength;
            for (int col = x; col < end; ++col) {
                const uint32_t c = p[col];
                p[col] = (c & 0xFF000000u) | tr[(c >> 16) & 0xFF] | tg[(c >> 8) & 0xFF] | tb[c & 0xFF];
            }
        }
        return true;
    }
    // A large region pays for a table of green and blue together: two
    // loads per pixel instead of three.
    std::vector<uint16_t> gb(65536);
    for (int g = 0; g < 256; ++g) {
        const uint16_t high = static_cast<uint16_t>(tg[g]);
        uint16_t* out = gb.data() + g * 256;
        for (int b = 0; b < 256; ++b) out[b] = static_cast<uint16_t>(high | tb[b]);
    }
    const uint16_t* pair = gb.data();
    for (int row = firstRow; row <= lastRow; ++row) {
        uint32_t* p = target.pixels() + static_cast<size_t>(row) * rowLength;
        for (int col = x; col < end; ++col) {
            const uint32_t c = p[col];
            p[col] = (c & 0xFF000000u) | tr[(c >> 16) & 0xFF] | pair[c & 0xFFFF];
        }
    }
    return true;
}
