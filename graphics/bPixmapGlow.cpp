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
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"
#include "platform/graphics/PixelKernels.h"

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
constexpr size_t GROUP_CELLS = 257;

// A group's cells as vertical runs: column dx, rows dy0..dy1 from the centre.
struct ColumnRun {
    int dx, dy0, dy1;
};

std::vector<ColumnRun> columnRuns(std::vector<std::pair<int, int>> cells)
{
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::vector<ColumnRun> runs;
    for (const auto& [dy, dx] : cells) {
        if (!runs.empty() && runs.back().dx == dx && runs.back().dy1 + 1 == dy) runs.back().dy1 = dy;
        else runs.push_back(ColumnRun{dx, dy, dy});
    }
    return runs;
}

// One output row: acc[x] = sum of K * alpha(x + dx, y + dy) over the groups.
// Column-sum row r holds, per padded column, the alpha of source rows 0 to
// r - 1 added in 16 bits (wrapping): a run's sum is the difference of two
// such rows, exact because no group's sum reaches 65536. Rows are clamped to
// the image, so cells outside add nothing; padding columns are zero. Only the
// rows the window can reach are kept, in a ring small enough for the fastest
// cache (row r in slot r mod the ring's height).
//
// A row's plan: the pairs of column-sum rows its runs read, each group's
// padded to whole batches; group g owns pairs end[g - 1] to end[g].
struct RowPlan {
    std::vector<const uint16_t*> hi, lo;
    std::vector<size_t> end;
};
constexpr size_t BATCH = 4;  // runs added per pass over the sum

void planRow(RowPlan& plan, const std::vector<std::vector<ColumnRun>>& runs, const std::vector<uint16_t>& columnSums,
             int ringRows, const uint16_t* zeros, int paddedWidth, int pad, int sh, int y)
{
    plan.hi.clear();
    plan.lo.clear();
    plan.end.clear();
    for (const std::vector<ColumnRun>& group : runs) {
        for (const ColumnRun& r : group) {
            const int top = std::clamp(y + r.dy0, 0, sh), bottom = std::clamp(y + r.dy1 + 1, 0, sh);
            if (bottom <= top) continue;
            plan.hi.push_back(columnSums.data() + static_cast<size_t>(bottom % ringRows) * paddedWidth + pad + r.dx);
            plan.lo.push_back(columnSums.data() + static_cast<size_t>(top % ringRows) * paddedWidth + pad + r.dx);
        }
        while (plan.hi.size() % BATCH) {
            plan.hi.push_back(zeros);
            plan.lo.push_back(zeros);
        }
        plan.end.push_back(plan.hi.size());
    }
}

template <typename Acc> void accumulateRow(std::vector<Acc>& acc, std::vector<uint16_t>& sum,
                                           const std::vector<WeightGroup>& groups, const RowPlan& plan, int sw)
{
    std::fill(acc.begin(), acc.end(), Acc(0));
    Acc* out = acc.data();
    const pixelkernels::Kernels& kernels = pixelkernels::active();
    uint16_t* total = sum.data();
    for (size_t gi = 0, begin = 0; gi < groups.size(); begin = plan.end[gi++]) {
        const size_t end = plan.end[gi];
        if (end == begin) continue;
        // 32-bit sums take the weight in the group's last pass.
        constexpr bool NARROW_SUMS = sizeof(Acc) == sizeof(int32_t);
        for (size_t i = begin; i < end; i += BATCH) {
            int32_t* weighed = nullptr;
            if constexpr (NARROW_SUMS) weighed = i + BATCH == end ? out : nullptr;
            kernels.addColumnRuns(total, i != begin, plan.hi.data() + i, plan.lo.data() + i, weighed, groups[gi].weight,
                                  static_cast<size_t>(sw));
        }
        if constexpr (!NARROW_SUMS) {
            const Acc k = static_cast<Acc>(groups[gi].weight);
            for (int x = 0; x < sw; ++x) out[x] += k * static_cast<Acc>(total[x]);
        }
    }
}

}  // namespace

void bPixmap::glow(float radius, float strength, unsigned long colour, bPixmap& source)
{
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
            if (kf >= 2147483520.0f) k = std::numeric_limits<int>::max();
            else if (kf <= -2147483520.0f) k = std::numeric_limits<int>::min() + 128;
            else if (kf == kf) k = static_cast<int>(kf);
            if (k == 0) continue;
            weightMagnitude += k < 0 ? -static_cast<long long>(k) : k;
            auto open = openGroup.find(k);
            if (open == openGroup.end() || groups[open->second].cells.size() >= GROUP_CELLS) {
                groups.push_back(WeightGroup{k, {}});
                open = openGroup.insert_or_assign(k, groups.size() - 1).first;
            }
            groups[open->second].cells.emplace_back(ky - R, kx - R);
        }
    }

    // Column sums of the source alpha (see accumulateRow), padded with
    // transparent columns so that the runs need no bounds tests; positions
    // outside add nothing, as outside cells do.
    const int pad = rx;
    const int paddedWidth = sw + 2 * pad;
    // Row y reads column-sum rows y - ry to y + ry + 1 (clamped to 0..sh).
    const int ringRows = std::min(2 * ry + 2, sh + 1);
    std::vector<uint16_t> columnSums(static_cast<size_t>(paddedWidth) * static_cast<size_t>(ringRows), 0);
    int sumsMade = 0;  // column-sum rows 0..sumsMade are in the ring
    auto makeSumsUpTo = [&](int last) {
        for (; sumsMade < last; ++sumsMade)
            pixelkernels::active().addAlphaRow(
                columnSums.data() + static_cast<size_t>((sumsMade + 1) % ringRows) * paddedWidth + pad,
                columnSums.data() + static_cast<size_t>(sumsMade % ringRows) * paddedWidth + pad, src.row(sumsMade),
                static_cast<size_t>(sw));
    };
    std::vector<std::vector<ColumnRun>> runs;
    for (const WeightGroup& g : groups) runs.push_back(columnRuns(g.cells));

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
    // Rows whose window stays inside the image clamp nothing, so their plan
    // depends only on their ring slot: made once per slot, not per row.
    std::vector<RowPlan> slotPlans(static_cast<size_t>(ringRows));
    std::vector<bool> slotPlanned(static_cast<size_t>(ringRows), false);
    RowPlan edgePlan;
    for (int y = 0; y < sh; ++y) {
        makeSumsUpTo(std::min(y + ry + 1, sh));
        const RowPlan* plan = &edgePlan;
        if (y >= ry && y + ry + 1 <= sh) {
            const size_t slot = static_cast<size_t>(y % ringRows);
            plan = &slotPlans[slot];
            if (!slotPlanned[slot])
                planRow(slotPlans[slot], runs, columnSums, ringRows, zeros.data(), paddedWidth, pad, sh, y);
            slotPlanned[slot] = true;
        } else {
            planRow(edgePlan, runs, columnSums, ringRows, zeros.data(), paddedWidth, pad, sh, y);
        }
        if (narrow) accumulateRow(acc32, sum, groups, *plan, sw);
        else accumulateRow(acc64, sum, groups, *plan, sw);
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
            // Negative weights (a negative strength) sum below 0: no halo there.
            const long long ga = std::clamp<long long>(a, 0, 255);
            d[x] = colorblend::mergeOver(rgb | (static_cast<uint32_t>(ga) << 24), s[x]);
        }
    }
}
