// The glow: each pixel's halo alpha is the kernel-weighted sum of the source
// alpha around it, divided by 256 times the count of kernel cells that fall
// inside the image (zero-weight cells included, so the count comes from the
// window's clipped extent rather than from the cells visited).
//
// The cells of one weight in one column form vertical runs; a run of rows is
// the difference of two rows of column sums (running sums of the alpha down
// each column) and a single cell is one row of alpha. The cells of a weight
// are added in 16-bit lanes and multiplied by the weight once, and one
// kernel call per output row adds the groups and blends, so no sum goes
// through memory.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"
#include "platform/graphics/PixelKernels.h"

using Osp::Base::Utility::Math;

namespace {

// A group's alpha sum is exact in 16 bits while it covers at most 257 cells
// (257 * 255 < 65536); its weight then multiplies the sum once.
constexpr int GROUP_CELLS = 257;

// Rows y + dy0 to y + dy1 of column x + dx, for output pixel (x, y).
struct Run {
    int dx, dy0, dy1;
};

struct WeightGroup {
    int weight;
    std::vector<Run> runs, cells;  // cells: runs of one row
    int size;                      // cells covered
};

// The groups of one weight from its cells, dy values (ascending) per column dx.
void addWeight(std::vector<WeightGroup>& groups, int weight, const std::map<int, std::vector<int>>& columns)
{
    groups.push_back(WeightGroup{weight, {}, {}, 0});
    auto take = [&](const Run& r) {
        const int size = r.dy1 - r.dy0 + 1;
        if (groups.back().size + size > GROUP_CELLS) groups.push_back(WeightGroup{weight, {}, {}, 0});
        (size == 1 ? groups.back().cells : groups.back().runs).push_back(r);
        groups.back().size += size;
    };
    for (const auto& [dx, dys] : columns) {
        for (size_t i = 0; i < dys.size();) {
            size_t j = i + 1;
            while (j < dys.size() && dys[j] == dys[j - 1] + 1 && dys[j] - dys[i] < GROUP_CELLS) ++j;
            take(Run{dx, dys[i], dys[j - 1]});
            i = j;
        }
    }
    if (groups.back().size == 0) groups.pop_back();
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
    if (dst.width() < sw || dst.height() < sh || sw <= 0 || sh <= 0) return;

    // Cells further from the centre than the image extends can never be in
    // range, so the kernel is built only over the reachable window.
    const int rx = std::min(R, sw - 1), ry = std::min(R, sh - 1);
    const float strength256 = strength * 256.0f;
    std::map<int, std::map<int, std::vector<int>>> cellsByWeight;  // weight -> dx -> dy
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
            cellsByWeight[k][kx - R].push_back(ky - R);
        }
    }
    std::vector<WeightGroup> groups;
    for (const auto& [weight, columns] : cellsByWeight) addWeight(groups, weight, columns);

    // Column sums of the source alpha: row r holds, per padded column, the
    // alpha of source rows 0 to r - 1 added in 16 bits (wrapping), so a run
    // is the difference of two of them, exact because no group reaches
    // 65536; beside them the alpha rows themselves, for single cells. Rows
    // are clamped to the image, so cells outside add nothing; the transparent
    // padding columns let a row be read at any offset without bounds tests.
    // Only the rows the window can reach are kept, in rings small enough for
    // the fastest cache (row r in slot r mod the ring's height).
    const int pad = rx;
    const size_t paddedWidth = static_cast<size_t>(sw) + 2 * static_cast<size_t>(pad);
    // Row y reads column-sum rows y - ry to y + ry + 1 (clamped to 0..sh).
    const int ringRows = std::min(2 * ry + 2, sh + 1);
    std::vector<uint16_t> columnSums(paddedWidth * static_cast<size_t>(ringRows), 0);
    std::vector<uint16_t> alphaRows(paddedWidth * static_cast<size_t>(ringRows), 0);
    const std::vector<uint16_t> zeros(paddedWidth, 0);
    std::vector<size_t> slotOf(static_cast<size_t>(sh) + 1);  // r mod the ring's height, times the row length
    for (int r = 0; r <= sh; ++r)
        slotOf[static_cast<size_t>(r)] = static_cast<size_t>(r % ringRows) * paddedWidth + pad;
    auto sumRow = [&](int r) { return columnSums.data() + slotOf[static_cast<size_t>(r)]; };
    auto alphaRow = [&](int r) {
        return r < 0 || r >= sh ? zeros.data() + pad : alphaRows.data() + slotOf[static_cast<size_t>(r)];
    };
    int sumsMade = 0;  // column-sum rows 0..sumsMade are in the ring
    auto makeSumsUpTo = [&](int last) {
        for (; sumsMade < last; ++sumsMade)
            pixelkernels::active().addAlphaRow(sumRow(sumsMade + 1),
                                               alphaRows.data() + slotOf[static_cast<size_t>(sumsMade)],
                                               sumRow(sumsMade), src.row(sumsMade), static_cast<size_t>(sw));
    };

    // The kernel's view of the groups; their row pointers are set per row.
    std::vector<pixelkernels::GlowGroup> glowGroups;
    size_t runCount = 0, cellCount = 0;
    for (const WeightGroup& g : groups) {
        glowGroups.push_back(pixelkernels::GlowGroup{g.weight, static_cast<uint32_t>(g.runs.size()),
                                                     static_cast<uint32_t>(g.cells.size())});
        runCount += g.runs.size();
        cellCount += g.cells.size();
    }
    // A row's pointers: its runs (two each) and then its cells. Rows whose
    // window stays inside the image clamp nothing, so theirs depend only on
    // their ring slot: made once per slot, not per row.
    const size_t planSize = 2 * runCount + cellCount;
    auto planRow = [&](const uint16_t** plan, int y) {
        const uint16_t** cell = plan + 2 * runCount;
        for (const WeightGroup& g : groups) {
            for (const Run& r : g.runs) {
                *plan++ = sumRow(std::clamp(y + r.dy1 + 1, 0, sh)) + r.dx;
                *plan++ = sumRow(std::clamp(y + r.dy0, 0, sh)) + r.dx;
            }
            for (const Run& c : g.cells) *cell++ = alphaRow(y + c.dy0) + c.dx;
        }
    };
    std::vector<const uint16_t*> slotPlans(planSize * static_cast<size_t>(ringRows)), edgePlan(planSize);
    std::vector<bool> slotPlanned(static_cast<size_t>(ringRows), false);
    const size_t width = static_cast<size_t>(sw);
    std::vector<uint16_t> part(width);
    std::vector<int32_t> acc32(width);
    pixelkernels::GlowRow row{glowGroups.data(), glowGroups.size(), nullptr,     nullptr,
                              zeros.data(),      part.data(),       acc32.data()};

    // In-range columns of the window around each x, from the full radius.
    std::vector<int> colsInRange(width);
    for (int x = 0; x < sw; ++x)
        colsInRange[static_cast<size_t>(x)] =
            static_cast<int>(std::min<long long>(static_cast<long long>(x) + R, sw - 1) -
                             std::max<long long>(static_cast<long long>(x) - R, 0) + 1);

    const uint32_t rgb = static_cast<uint32_t>(colour) & 0x00FFFFFFu;
    const bool narrow = weightMagnitude * 255 < std::numeric_limits<int32_t>::max();
    std::vector<long long> acc64(narrow ? 0 : width);
    // The divisor 256 x rows x columns in range takes few values: its
    // reciprocals (rounded up, see the blend kernel) change only near the
    // top and bottom edges, so a row of them is remade only then.
    std::vector<double> recip(narrow ? width : 0);
    long long recipRows = -1;
    for (int y = 0; y < sh; ++y) {
        makeSumsUpTo(std::min(y + ry + 1, sh));
        const uint16_t** plan = edgePlan.data();
        if (y >= ry && y + ry + 1 <= sh) {
            const size_t slot = static_cast<size_t>(y % ringRows);
            plan = slotPlans.data() + slot * planSize;
            if (!slotPlanned[slot]) planRow(plan, y);
            slotPlanned[slot] = true;
        } else {
            planRow(plan, y);
        }
        row.runs = plan;
        row.cells = plan + 2 * runCount;
        const long long rowsInRange = std::min<long long>(static_cast<long long>(y) + R, sh - 1) -
                                      std::max<long long>(static_cast<long long>(y) - R, 0) + 1;
        const uint32_t* s = src.row(y);
        uint32_t* d = dst.row(y);
        if (narrow) {
            if (rowsInRange != recipRows) {
                recipRows = rowsInRange;
                for (size_t x = 0; x < width; ++x) {
                    const double cnt = 256.0 * static_cast<double>(rowsInRange * colsInRange[x]);
                    recip[x] = std::nextafter(1.0 / cnt, 2.0);
                }
            }
            pixelkernels::active().glowRow(d, s, row, recip.data(), rgb, width);
            continue;
        }
        // Sums beyond 32 bits: each group's 16-bit sum weighed in 64.
        std::fill(acc64.begin(), acc64.end(), 0LL);
        const uint16_t* const* run = row.runs;
        const uint16_t* const* cell = row.cells;
        for (const WeightGroup& g : groups) {
            std::fill(part.begin(), part.end(), uint16_t{0});
            for (size_t j = 0; j < g.runs.size(); ++j, run += 2)
                for (size_t x = 0; x < width; ++x) part[x] = static_cast<uint16_t>(part[x] + run[0][x] - run[1][x]);
            for (size_t j = 0; j < g.cells.size(); ++j, ++cell)
                for (size_t x = 0; x < width; ++x) part[x] = static_cast<uint16_t>(part[x] + (*cell)[x]);
            for (size_t x = 0; x < width; ++x) acc64[x] += static_cast<long long>(g.weight) * part[x];
        }
        for (size_t x = 0; x < width; ++x) {
            const long long count = 256LL * rowsInRange * colsInRange[x];
            // Negative weights (a negative strength) sum below 0: no halo there.
            const long long ga = std::clamp<long long>(acc64[x] / count, 0, 255);
            d[x] = colorblend::mergeOver(rgb | (static_cast<uint32_t>(ga) << 24), s[x]);
        }
    }
}
