// The glow: each pixel's halo alpha is the kernel-weighted sum of the source
// alpha around it, divided by 256 times the count of kernel cells that fall
// inside the image (zero-weight cells included, so the count comes from the
// window's clipped extent rather than from the cells visited).

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"

using Osp::Base::Utility::Math;

namespace {

struct KernelCell {
    int dx;  // offset from the centre column, -R..R
    int weight;
};

struct KernelRow {
    int dy;
    std::vector<KernelCell> cells;  // non-zero weights only
};

// Sums one output row: acc[x] += K * alpha(x + dx, y + dy) over the cells.
// alphaRows are padded by pad zero columns on each side.
template <typename Acc>
void accumulateRow(std::vector<Acc>& acc, const std::vector<KernelRow>& kernel,
                   const std::vector<uint8_t>& alpha, int paddedWidth, int pad, int sw, int sh, int y) {
    std::fill(acc.begin(), acc.end(), Acc(0));
    Acc* out = acc.data();
    for (const KernelRow& kr : kernel) {
        const int sy = y + kr.dy;
        if (sy < 0 || sy >= sh) continue;
        const uint8_t* rowBase = alpha.data() + static_cast<size_t>(sy) * paddedWidth + pad;
        for (const KernelCell& cell : kr.cells) {
            const uint8_t* a = rowBase + cell.dx;
            const Acc k = static_cast<Acc>(cell.weight);
            for (int x = 0; x < sw; ++x) out[x] += k * static_cast<Acc>(a[x]);
        }
    }
}

}  // namespace

void bPixmap::glow(float radius, float strength, unsigned long colour, bPixmap& source) {
    const double ceilR = Math::Ceiling(radius);
    // A negative or undefined radius leaves no weighted cell: only the centre.
    const int R = (ceilR > 0.0) ? static_cast<int>(std::min(ceilR, 1e6)) : 0;

    create(source.m_width, source.m_height, nullptr);
    PixmapLock src(&source);
    PixmapLock dst(this);
    if (!src || !dst) return;
    const int sw = src.width(), sh = src.height();
    if (dst.width() < sw || dst.height() < sh) return;

    // Cells further from the centre than the image extends can never be in
    // range, so the kernel is built only over the reachable window.
    const int rx = std::min(R, sw - 1), ry = std::min(R, sh - 1);
    const float strength256 = strength * 256.0f;
    std::vector<KernelRow> kernel;
    long long weightMagnitude = 0;
    for (int ky = R - ry; ky <= R + ry; ++ky) {
        KernelRow row{ky - R, {}};
        for (int kx = R - rx; kx <= R + rx; ++kx) {
            const double d = Math::Sqrt(double(kx - R) * (kx - R) + double(ky - R) * (ky - R));
            float t = static_cast<float>(radius - d);
            if (!(t > 0.0f)) t = 0.0f;  // NaN too
            if (t > 1.0f) t = 1.0f;
            const float kf = t * strength256;
            int k = 0;
            if (kf >= 2147483520.0f)
                k = std::numeric_limits<int>::max();
            else if (kf <= -2147483520.0f)
                k = std::numeric_limits<int>::min() + 128;
            else if (kf == kf)
                k = static_cast<int>(kf);
            if (k != 0) {
                row.cells.push_back(KernelCell{kx - R, k});
                weightMagnitude += k < 0 ? -static_cast<long long>(k) : k;
            }
        }
        if (!row.cells.empty()) kernel.push_back(std::move(row));
    }

    // Source alpha, padded with transparent columns so that the row sums need
    // no bounds tests; positions outside add nothing, as outside cells do.
    const int pad = rx;
    const int paddedWidth = sw + 2 * pad;
    std::vector<uint8_t> alpha(static_cast<size_t>(paddedWidth) * sh, 0);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* s = src.row(y);
        uint8_t* a = alpha.data() + static_cast<size_t>(y) * paddedWidth + pad;
        for (int x = 0; x < sw; ++x) a[x] = static_cast<uint8_t>(s[x] >> 24);
    }

    // In-range columns of the window around each x, from the full radius.
    std::vector<int> colsInRange(static_cast<size_t>(sw));
    for (int x = 0; x < sw; ++x)
        colsInRange[static_cast<size_t>(x)] =
            static_cast<int>(std::min<long long>(static_cast<long long>(x) + R, sw - 1) -
                             std::max<long long>(static_cast<long long>(x) - R, 0) + 1);

    const uint32_t rgb = static_cast<uint32_t>(colour) & 0x00FFFFFFu;
    const bool narrow = weightMagnitude * 255 < std::numeric_limits<int32_t>::max();
    std::vector<int32_t> acc32(narrow ? static_cast<size_t>(sw) : 0);
    std::vector<long long> acc64(narrow ? 0 : static_cast<size_t>(sw));
    for (int y = 0; y < sh; ++y) {
        if (narrow)
            accumulateRow(acc32, kernel, alpha, paddedWidth, pad, sw, sh, y);
        else
            accumulateRow(acc64, kernel, alpha, paddedWidth, pad, sw, sh, y);
        const long long rowsInRange = std::min<long long>(static_cast<long long>(y) + R, sh - 1) -
                                      std::max<long long>(static_cast<long long>(y) - R, 0) + 1;
        const uint32_t* s = src.row(y);
        uint32_t* d = dst.row(y);
        for (int x = 0; x < sw; ++x) {
            long long a = narrow ? acc32[static_cast<size_t>(x)] : acc64[static_cast<size_t>(x)];
            const long long cnt = 256LL * rowsInRange * colsInRange[static_cast<size_t>(x)];
            a /= cnt;
            const long long ga = std::min<long long>(a, 255);
            d[x] = colorblend::mergeOver(rgb | (static_cast<uint32_t>(ga) << 24), s[x]);
        }
    }
}
