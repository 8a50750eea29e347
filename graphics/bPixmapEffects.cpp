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
#include "platform/graphics/PixelKernels.h"

using Osp::Base::Utility::Math;

bool bPixmap::mask(unsigned long key, float tolerance)
{
    PixmapLock target(this);
    if (!target) return false;
    const float t2 = tolerance * tolerance;
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    pixelkernels::active().mask(target.pixels(), n, static_cast<uint32_t>(key), t2);
    return true;
}

void bPixmap::setAlpha(float a)
{
    PixmapLock target(this);
    if (!target) return;
    uint32_t alpha;
    if (a < 0) alpha = 0;
    else if (a > 1) alpha = 255;
    else alpha = static_cast<uint32_t>(a * 255.0f);
    const uint32_t top = alpha << 24;
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0x00FFFFFFu) | top;
}

void bPixmap::changeOpacity(float f)
{
    PixmapLock target(this);
    if (!target) return;
    const double product = f * 256.0;
    // Any k from 65536 up gives the same pixels; the cap keeps k * A in range.
    uint32_t k = 0;
    if (product >= 65536.0) k = 65536;
    else if (product > 0.0) k = static_cast<uint32_t>(product);
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    // Up to 256, m = k * A stays below 65536: no cap, and m > 255 is A above 255 / k.
    if (k <= 256) pixelkernels::active().opacityLow(p, n, k, k ? 255 / k : 255);
    else pixelkernels::active().opacityHigh(p, n, k);
}

void bPixmap::gray(bPixmap& source)
{
    const int count = source.bufSize();
    create(source.m_width, source.m_height, nullptr);
    PixmapLock src(&source);
    PixmapLock dst(this);
    if (!src || !dst) return;
    const size_t n = std::min({static_cast<size_t>(count < 0 ? 0 : count), src.count(), dst.count()});
    pixelkernels::active().gray(src.pixels(), dst.pixels(), n);
}

bool bPixmap::autoCorrect(double bias)
{
    if (m_width == 0 || m_height == 0 || !m_bitmap) return false;
    PixmapLock target(this);
    if (!target) return false;
    uint32_t* p = target.pixels();
    const size_t n = std::min(target.count(), static_cast<size_t>(bufSize()));
    if (n == 0) return false;
    // The mean of R + G + B is all the histogram is used for, and the sum of
    // s over the bins is the sum of s over the pixels: added up directly.
    const long long sum = static_cast<long long>(pixelkernels::active().channelSum(p, n));
    const int mean = static_cast<int>(sum / static_cast<long long>(n));
    const double shift = bias * 256.0;
    int m = mean + (std::isfinite(shift) ? static_cast<int>(std::clamp(shift, -1e9, 1e9)) : 0);
    m = std::clamp(m, 24, 743);
    // The green table T[s] = clamp(s + 150 - m) is computed rather than looked
    // up, and the halvings of R - G and B - G truncate toward zero as / does.
    pixelkernels::active().exposure(p, n, 150 - m);
    return true;
}

bool bPixmap::correct(double gamma, double brightness, double contrast, int x, int y, int w, int h)
{
    if (m_width == 0 || m_height == 0 || !m_bitmap) return false;
    if (gamma == 1.0 && brightness == 1.0 && contrast == 1.0) return true;
    // A negative origin would address rows or columns outside the image.
    if (x < 0 || y < 0) return false;
    if (h < 0 || static_cast<long long>(y) + h > m_height) h = m_height - y;
    if (w < 0 || static_cast<long long>(x) + w > m_width) w = m_width - x;
    if (h <= 0 || w <= 0) return false;
    PixmapLock target(this);
    if (!target) return false;
    // One 256-byte table for the three channels: it stays in the first-level cache.
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        double v = Math::Pow(i / 255.0, 1.0 / gamma) * 255.0 * contrast + (brightness - 1.0) * 255.0;
        if (v > 255.0) v = 255.0;
        else if (v < 0.0) v = 0.0;
        else if (std::isnan(v)) v = 0.0;
        table[i] = static_cast<uint8_t>(static_cast<int>(v));
    }
    // Rows of the region count from the bottom edge of the image.
    const int rowLength = target.width();  // the logical width here; the buffer bounds the walk
    const int firstRow = std::max(m_height - y - h, 0), lastRow = std::min(m_height - 1 - y, target.height() - 1);
    const int end = std::min(x + w, target.width());
    if (end <= x) return true;
    const pixelkernels::Kernels& k = pixelkernels::active();
    for (int row = firstRow; row <= lastRow; ++row)
        k.tone(target.pixels() + static_cast<size_t>(row) * rowLength + x, static_cast<size_t>(end - x), table);
    return true;
}
