#include "graphics/GlowWindow.h"

#include <algorithm>
#include <limits>

#include "platform/base/Math.h"

using Osp::Base::Utility::Math;

namespace {

constexpr int GROUP_CELLS = 257;

}  // namespace

GlowWindow::GlowWindow(float radius, float strength, const PixmapLock& source)
    : m_source(source), m_width(source.width()), m_height(source.height())
{
    const double ceilR = Math::Ceiling(radius);
    // A negative or undefined radius leaves no weighted cell: only the centre.
    const int R = (ceilR > 0.0) ? static_cast<int>(std::min(ceilR, 1e6)) : 0;
    // Cells further from the centre than the image extends can never be in
    // range, so the kernel is built only over the reachable window.
    const int rx = std::min(R, m_width - 1);
    m_ry = std::min(R, m_height - 1);
    const float strength256 = strength * 256.0f;
    std::map<int, std::map<int, std::vector<int>>> cellsByWeight;  // weight -> dx -> dy
    long long weightMagnitude = 0;
    for (int ky = R - m_ry; ky <= R + m_ry; ++ky) {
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
    m_narrow = weightMagnitude * 255 < std::numeric_limits<int32_t>::max();
    for (const auto& [weight, columns] : cellsByWeight) addWeight(weight, columns);
    for (const Group& g : m_groups) {
        m_kernelGroups.push_back(pixelkernels::GlowGroup{g.weight, static_cast<uint32_t>(g.runs.size()),
                                                         static_cast<uint32_t>(g.cells.size())});
        m_runCount += g.runs.size();
        m_planSize += 2 * g.runs.size() + g.cells.size();
    }

    // Column-sum row r holds, per padded column, the alpha of source rows 0
    // to r - 1 added in 16 bits (wrapping), so a run is the difference of
    // two of them, exact because no group reaches 65536. Rows are clamped to
    // the image, so cells outside add nothing; the transparent padding
    // columns let a row be read at any offset without bounds tests. Row y
    // reads column-sum rows y - ry to y + ry + 1 (clamped to 0..height).
    m_pad = static_cast<size_t>(rx);
    const size_t paddedWidth = static_cast<size_t>(m_width) + 2 * m_pad;
    m_ringRows = std::min(2 * m_ry + 2, m_height + 1);
    m_slotOf.resize(static_cast<size_t>(m_height) + 1);
    for (int r = 0; r <= m_height; ++r)
        m_slotOf[static_cast<size_t>(r)] = static_cast<size_t>(r % m_ringRows) * paddedWidth + m_pad;
    m_columnSums.assign(paddedWidth * static_cast<size_t>(m_ringRows), 0);
    m_alphaRows.assign(paddedWidth * static_cast<size_t>(m_ringRows), 0);
    m_zeros.assign(paddedWidth, 0);
    m_part.resize(static_cast<size_t>(m_width));
    m_acc.resize(static_cast<size_t>(m_width));
    m_slotPlans.resize(m_planSize * static_cast<size_t>(m_ringRows));
    m_edgePlan.resize(m_planSize);
    m_slotPlanned.assign(static_cast<size_t>(m_ringRows), false);
    m_row = pixelkernels::GlowRow{m_kernelGroups.data(), m_kernelGroups.size(), nullptr,     nullptr,
                                  m_zeros.data(),        m_part.data(),         m_acc.data()};
}

void GlowWindow::addWeight(int weight, const std::map<int, std::vector<int>>& columns)
{
    m_groups.push_back(Group{weight, {}, {}, 0});
    auto take = [&](const Run& r) {
        const int size = r.dy1 - r.dy0 + 1;
        if (m_groups.back().size + size > GROUP_CELLS) m_groups.push_back(Group{weight, {}, {}, 0});
        (size == 1 ? m_groups.back().cells : m_groups.back().runs).push_back(r);
        m_groups.back().size += size;
    };
    for (const auto& [dx, dys] : columns) {
        for (size_t i = 0; i < dys.size();) {
            size_t j = i + 1;
            while (j < dys.size() && dys[j] == dys[j - 1] + 1 && dys[j] - dys[i] < GROUP_CELLS) ++j;
            take(Run{dx, dys[i], dys[j - 1]});
            i = j;
        }
    }
    if (m_groups.back().size == 0) m_groups.pop_back();
}

const uint16_t* GlowWindow::alphaRow(int r) const
{
    if (r < 0 || r >= m_height) return m_zeros.data() + m_pad;
    return m_alphaRows.data() + m_slotOf[static_cast<size_t>(r)];
}

// A row's pointers: its runs (two each), then its cells.
void GlowWindow::planRow(const uint16_t** plan, int y)
{
    const uint16_t** cell = plan + 2 * m_runCount;
    for (const Group& g : m_groups) {
        for (const Run& r : g.runs) {
            *plan++ = sumRow(std::clamp(y + r.dy1 + 1, 0, m_height)) + r.dx;
            *plan++ = sumRow(std::clamp(y + r.dy0, 0, m_height)) + r.dx;
        }
        for (const Run& c : g.cells) *cell++ = alphaRow(y + c.dy0) + c.dx;
    }
}

const pixelkernels::GlowRow& GlowWindow::row(int y)
{
    for (const int last = std::min(y + m_ry + 1, m_height); m_sumsMade < last; ++m_sumsMade)
        pixelkernels::active().addAlphaRow(m_columnSums.data() + m_slotOf[static_cast<size_t>(m_sumsMade) + 1],
                                           m_alphaRows.data() + m_slotOf[static_cast<size_t>(m_sumsMade)],
                                           sumRow(m_sumsMade), m_source.row(m_sumsMade), static_cast<size_t>(m_width));
    const uint16_t** plan = m_edgePlan.data();
    if (y >= m_ry && y + m_ry + 1 <= m_height) {
        const size_t slot = static_cast<size_t>(y % m_ringRows);
        plan = m_slotPlans.data() + slot * m_planSize;
        if (!m_slotPlanned[slot]) planRow(plan, y);
        m_slotPlanned[slot] = true;
    } else {
        planRow(plan, y);
    }
    m_row.runs = plan;
    m_row.cells = plan + 2 * m_runCount;
    return m_row;
}

void GlowWindow::wideSums(long long* acc)
{
    const size_t width = static_cast<size_t>(m_width);
    std::fill(acc, acc + width, 0LL);
    const uint16_t* const* run = m_row.runs;
    const uint16_t* const* cell = m_row.cells;
    for (const Group& g : m_groups) {
        std::fill(m_part.begin(), m_part.end(), uint16_t{0});
        for (size_t j = 0; j < g.runs.size(); ++j, run += 2)
            for (size_t x = 0; x < width; ++x) m_part[x] = static_cast<uint16_t>(m_part[x] + run[0][x] - run[1][x]);
        for (size_t j = 0; j < g.cells.size(); ++j, ++cell)
            for (size_t x = 0; x < width; ++x) m_part[x] = static_cast<uint16_t>(m_part[x] + (*cell)[x]);
        for (size_t x = 0; x < width; ++x) acc[x] += static_cast<long long>(g.weight) * m_part[x];
    }
}
