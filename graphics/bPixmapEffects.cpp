// Per-pixel effects of bPixmap: colour-key mask, alpha, opacity, grey and
// exposure corrections. Each is one pass over the locked buffer; floating
// steps are only those that decide a table or a threshold.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"

using Osp::Base::Utility::Math;

namespace {

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

bool bPixmap::mask(unsigned long key, float tolerance) {
    PixmapLock target(this);
    if (!target) return false;
    const float t2 = tolerance * tolerance;
    // d is an integer below 2^24, exact as a float, so d < t2 is d < ceil(t2).
    long long limit = 0;
    if (t2 > 200000.0f)
        limit = 200000;
    else if (t2 > 0.0f)
        limit = static_cast<long long>(std::ceil(static_cast<double>(t2)));
    const int kr = (key >> 16) & 0xFF, kg = (key >> 8) & 0xFF, kb = key & 0xFF;
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    const int lim = static_cast<int>(limit);
    // Plain arithmetic rather than a table of squares, so the loop vectorises.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const int dr = static_cast<int>((c >> 16) & 0xFF) - kr;
        const int dg = static_cast<int>((c >> 8) & 0xFF) - kg;
        const int db = static_cast<int>(c & 0xFF) - kb;
        const int d = dr * dr + dg * dg + db * db;
        p[i] = d < lim ? 0u : c;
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
    uint32_t table[256];  // new alpha word per old alpha; 0 clears the pixel
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t m = k * a;
        table[a] = m <= 255 ? 0 : (std::min<uint32_t>(m, 65535) >> 8) << 24;
    }
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const uint32_t na = table[c >> 24];
        p[i] = na ? (c & 0x00FFFFFFu) | na : 0u;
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
    // Four interleaved histograms keep neighbouring equal pixels from
    // serialising on one counter.
    uint32_t parts[4][768] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        ++parts[i & 3][((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)];
    }
    uint32_t hist[768];
    for (int s = 0; s < 768; ++s) hist[s] = parts[0][s] + parts[1][s] + parts[2][s] + parts[3][s];
    // A 64-bit sum: R+G+B over a large image overflows 32 bits.
    long long sum = 0;
    for (int s = 0; s < 768; ++s) sum += static_cast<long long>(s) * hist[s];
    const int mean = static_cast<int>(sum / static_cast<long long>(n));
    const double shift = bias * 256.0;
    int m = mean + (std::isfinite(shift) ? static_cast<int>(std::clamp(shift, -1e9, 1e9)) : 0);
    m = std::clamp(m, 24, 743);
    uint8_t table[768];
    for (int s = 0; s < 768; ++s) table[s] = static_cast<uint8_t>(clamp255(s + 150 - m));
    // (d / 2) for d = R - G or B - G in -255..255, truncated toward zero, and
    // the clamp of L + that half over -127..382.
    int half[511];
    for (int d = -255; d <= 255; ++d) half[d + 255] = d / 2;
    uint8_t clampTable[510];
    for (int v = -127; v <= 382; ++v) clampTable[v + 127] = static_cast<uint8_t>(clamp255(v));
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        const int l = table[r + g + b];
        const uint32_t nr = clampTable[l + half[r - g + 255] + 127];
        const uint32_t nb = clampTable[l + half[b - g + 255] + 127];
        p[i] = 0xFF000000u | (nr << 16) | (uint32_t(l) << 8) | nb;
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
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        double v = Math::Pow(i / 255.0, 1.0 / gamma) * 255.0 * contrast + (brightness - 1.0) * 255.0;
        if (v > 255.0)
            v = 255.0;
        else if (v < 0.0)
            v = 0.0;
        else if (std::isnan(v))
            v = 0.0;
        table[i] = static_cast<uint8_t>(static_cast<int>(v));
    }
    // Rows of the region count from the bottom edge of the image.
    const int rowLength = target.width();  // the logical width here; the buffer bounds the walk
    const int firstRow = m_height - y - h, lastRow = m_height - 1 - y;
    for (int row = firstRow; row <= lastRow; ++row) {
        if (row < 0 || row >= target.height()) continue;
        uint32_t* p = target.pixels() + static_cast<size_t>(row) * rowLength;
        const int end = std::min(x + w, target.width());
        for (int col = x; col < end; ++col) {
            const uint32_t c = p[col];
            p[col] = (c & 0xFF000000u) | (uint32_t(table[(c >> 16) & 0xFF]) << 16) |
                     (uint32_t(table[(c >> 8) & 0xFF]) << 8) | table[c & 0xFF];
        }
    }
    return true;
}
