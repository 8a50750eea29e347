// The glow: each pixel's halo alpha is the kernel-weighted sum of the source
// alpha around it, divided by 256 times the count of kernel cells that fall
// inside the image (zero-weight cells included, so the count comes from the
// window's clipped extent rather than from the cells visited). The sums come
// from the kernel's groups of cells (GlowWindow), and one kernel call per
// output row adds them and blends, so no sum goes through memory.

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/GlowWindow.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"
#include "platform/graphics/PixelKernels.h"

using Osp::Base::Utility::Math;

void bPixmap::glow(float radius, float strength, unsigned long colour, bPixmap& source)
{
    create(source.m_width, source.m_height, nullptr);
    PixmapLock src(&source);
    PixmapLock dst(this);
    if (!src || !dst) return;
    const int sw = src.width(), sh = src.height();
    if (dst.width() < sw || dst.height() < sh) return;

    const double ceilR = Math::Ceiling(radius);
    // The window's extent from the full radius (see GlowWindow for the cells).
    const long long R = (ceilR > 0.0) ? static_cast<long long>(std::min(ceilR, 1e6)) : 0;
    const size_t width = static_cast<size_t>(sw);
    std::vector<long long> colsInRange(width);
    for (int x = 0; x < sw; ++x)
        colsInRange[static_cast<size_t>(x)] = std::min<long long>(x + R, sw - 1) - std::max<long long>(x - R, 0) + 1;

    GlowWindow window(radius, strength, src);
    const uint32_t rgb = static_cast<uint32_t>(colour) & 0x00FFFFFFu;
    std::vector<long long> acc64(window.narrow() ? 0 : width);
    // The divisor 256 x rows x columns in range takes few values: its
    // reciprocals (rounded up, see the blend kernel) change only near the
    // top and bottom edges, so a row of them is remade only then.
    std::vector<double> recip(window.narrow() ? width : 0);
    long long recipRows = -1;
    for (int y = 0; y < sh; ++y) {
        const pixelkernels::GlowRow& row = window.row(y);
        const long long rowsInRange = std::min<long long>(y + R, sh - 1) - std::max<long long>(y - R, 0) + 1;
        const uint32_t* s = src.row(y);
        uint32_t* d = dst.row(y);
        if (window.narrow()) {
            if (rowsInRange != recipRows) {
                recipRows = rowsInRange;
                for (size_t x = 0; x < width; ++x)
                    recip[x] = std::nextafter(1.0 / (256.0 * static_cast<double>(rowsInRange * colsInRange[x])), 2.0);
            }
            pixelkernels::active().glowRow(d, s, row, recip.data(), rgb, width);
            continue;
        }
        // Sums beyond 32 bits: weighed in 64.
        window.wideSums(acc64.data());
        for (size_t x = 0; x < width; ++x) {
            // Negative weights (a negative strength) sum below 0: no halo there.
            const long long ga = std::clamp<long long>(acc64[x] / (256LL * rowsInRange * colsInRange[x]), 0, 255);
            d[x] = colorblend::mergeOver(rgb | (static_cast<uint32_t>(ga) << 24), s[x]);
        }
    }
}
