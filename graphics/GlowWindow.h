#pragma once
// The glow's kernel as its row kernel reads it (pixelkernels::GlowRow). The
// cells of one weight in one column form vertical runs: a run of rows is the
// difference of two rows of column sums (running sums of the alpha down each
// column) and a single cell is one row of alpha. The cells of a weight are
// added in 16-bit lanes and multiplied by the weight once, so a group holds
// at most 257 cells (257 * 255 < 65536). Only the source rows the window can
// reach are kept, in rings small enough for the fastest cache.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "graphics/PixmapLock.h"
#include "platform/graphics/PixelKernels.h"

class GlowWindow {
public:
    // The kernel of the given radius and strength over the locked source
    // (at least one pixel), which must stay locked while the window is used.
    GlowWindow(float radius, float strength, const PixmapLock& source);

    // Whether every weighted sum fits 32 bits, as the row kernel needs.
    bool narrow() const { return m_narrow; }
    // The plan of output row y; rows are asked for in order, 0 first.
    const pixelkernels::GlowRow& row(int y);
    // The weighted sums of the row last planned in 64 bits (acc[x], x < width).
    void wideSums(long long* acc);

private:
    // Rows y + dy0 to y + dy1 of column x + dx, for output pixel (x, y).
    struct Run {
        int dx, dy0, dy1;
    };
    struct Group {
        int weight;
        std::vector<Run> runs, cells;  // cells: runs of one row
        int size;                      // cells covered
    };
    void addWeight(int weight, const std::map<int, std::vector<int>>& columns);  // dx -> dy (ascending)
    void planRow(const uint16_t** plan, int y);
    const uint16_t* sumRow(int r) const { return m_columnSums.data() + m_slotOf[static_cast<size_t>(r)]; }
    const uint16_t* alphaRow(int r) const;

    const PixmapLock& m_source;
    int m_width, m_height, m_ry, m_ringRows;
    bool m_narrow;
    std::vector<Group> m_groups;
    std::vector<pixelkernels::GlowGroup> m_kernelGroups;
    size_t m_pad = 0;  // transparent columns on each side of a ring row
    size_t m_runCount = 0, m_planSize = 0;
    std::vector<size_t> m_slotOf;  // row r's ring slot times the row length, plus the padding
    std::vector<uint16_t> m_columnSums, m_alphaRows, m_zeros, m_part;
    std::vector<int32_t> m_acc;
    int m_sumsMade = 0;  // column-sum rows 0..m_sumsMade are in the ring
    // Rows whose window stays inside the image clamp nothing, so their plan
    // depends only on their ring slot: made once per slot, not per row.
    std::vector<const uint16_t*> m_slotPlans, m_edgePlan;
    std::vector<bool> m_slotPlanned;
    pixelkernels::GlowRow m_row{};
};
