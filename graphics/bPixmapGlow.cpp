// The glow: each pixel's halo alpha is the kernel-weighted sum of the source
// alpha around it, divided by 256 times the count of kernel cells that fall
// inside the image (zero-weight cells included, so the count comes from the
// window's clipped extent rather than from the cells visited).

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/PixelKernels.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"

using Osp::Base::Utility::Math;

namespace {

// Cells that share a weight: the alphas under them are added first, in
// 16-bit lanes, and multiplied by the weight once. Sum K * a over the cells is
// then the sum over groups of K * (sum of a), the same integer. A group holds
// at most 257 cells, so its alpha sum (at most 257 * 255) fits 16 bits.
struct WeightGroup {
    int weight;
    std::vector<std::pair<int, int>> cells;  // (dy, dx) from the centre
};
constexpr size_t kGroupCells = 257;

// One output row: acc[x] = sum of K * alpha(x + dx, y + dy) over the groups.
// alpha rows are padded by pad zero columns on each side; zeros is a row of
// sw zero alphas that fills the last batch of a group.
template <typename Acc>
void accumulateRow(std::vector<Acc>& acc, std::vector<uint16_t>& sum, const std::vector<WeightGroup>& groups,
                   const std::vector<uint16_t>& alpha, const uint16_t* zeros, int paddedWidth, int pad, int sw,
                   int sh, int y) {
    std::fill(acc.begin(), acc.end(), Acc(0));
    Acc* out = acc.data();
    const pixelkernels::Kernels& kernels = pixelkernels::active();
    uint16_t* total = sum.data();
    constexpr size_t kBatch = 8;  // rows added per pass over the sum
    const uint16_t* rows[kGroupCells + kBatch];
    for (const WeightGroup& g : groups) {
        size_t n = 0;
        for (const auto& [dy, dx] : g.cells) {
            const int sy = y + dy;
            if (sy < 0 || sy >= sh) continue;
            rows[n++] = alpha.data() + static_cast<size_t>(sy) * paddedWidth + pad + dx;
        }
        if (n == 0) continue;
        while (n % kBatch) rows[n++] = zeros;
        for (size_t i = 0; i < n; i += kBatch) {
            kernels.addAlphaRows(total, i != 0, rows + i, static_cast<size_t>(sw));
        }
        if constexpr (sizeof(Acc) == sizeof(int32_t)) {
            kernels.weighAlpha(out, total, g.weight, static_cast<size_t>(sw));
        } else {
            const Acc k = static_cast<Acc>(g.weight);
            for (int x = 0; x < sw; ++x) out[x] += k * static_cast<Acc>(total[x]);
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
    std::vector<WeightGroup> groups;
    std::unordered_map<int, size_t> openGroup;  // weight -> the group still taking cells
    long long weightMagnitude = 0;
    for (int ky = R - ry; ky <= R + ry; ++ky) {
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
            if (k == 0) continue;
            weightMagnitude += k < 0 ? -static_cast<long long>(k) : k;
            auto open = openGroup.find(k);
            if (open == openGroup.end() || groups[open->second].cells.size() >= kGroupCells) {
                groups.push_back(WeightGroup{k, {}});
                open = openGroup.insert_or_assign(k, groups.size() - 1).first;
            }
            groups[open->second].cells.emplace_back(ky - R, kx - R);
        }
    }

    // Source alpha, padded with transparent columns so that the row sums need
    // no bounds tests; positions outside add nothing, as outside cells do.
    const int pad = rx;
    const int paddedWidth = sw + 2 * pad;
    std::vector<uint16_t> alpha(static_cast<size_t>(paddedWidth) * sh, 0);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* s = src.row(y);
        uint16_t* a = alpha.data() + static_cast<size_t>(y) * paddedWidth + pad;
        for (int x = 0; x < sw; ++x) a[x] = static_cast<uint16_t>(s[x] >> 24);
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
    std::vector<uint16_t> sum(static_cast<size_t>(sw)), zeros(static_cast<size_t>(sw), 0);
    // The divisor 256 x rows x columns in range takes few values: its
    // reciprocals (rounded up, see the blend kernel) change only near the
    // top and bottom edges, so a row of them is remade only then.
    std::vector<double> recip(narrow ? static_cast<size_t>(sw) : 0);
    long long recipRows = -1;
    for (int y = 0; y < sh; ++y) {
        if (narrow)
            accumulateRow(acc32, sum, groups, alpha, zeros.data(), paddedWidth, pad, sw, sh, y);
        else
            accumulateRow(acc64, sum, groups, alpha, zeros.data(), paddedWidth, pad, sw, sh, y);
        const long long rowsInRange = std::min<long long>(static_cast<long long>(y) + R, sh - 1) -
                                      std::max<long long>(static_cast<long long>(y) - R, 0) + 1;
        const uint32_t* s = src.row(y);
        uint32_t* d = dst.row(y);
        if (narrow) {
            if (rowsInRange != recipRows) {
                recipRows = rowsInRange;
                for (int x = 0; x < sw; ++x) {
                    const double cnt = 256.0 * static_cast<double>(rowsInRange * colsInRange[static_cast<size_t>(x)]);
                    recip[static_cast<size_t>(x)] = std::nextafter(1.0 / cnt, 2.0);
                }
            }
            pixelkernels::active().glowBlend(d, s, acc32.data(), recip.data(), rgb, static_cast<size_t>(sw));
            continue;
        }
        for (int x = 0; x < sw; ++x) {
            long long a = acc64[static_cast<size_t>(x)];
            const long long cnt = 256LL * rowsInRange * colsInRange[static_cast<size_t>(x)];
            a /= cnt;
            const long long ga = std::min<long long>(a, 255);
            d[x] = colorblend::mergeOver(rgb | (static_cast<uint32_t>(ga) << 24), s[x]);
        }
    }
}
