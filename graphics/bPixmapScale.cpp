// Scaling by a factor (nearest or smooth) and zooming a part to full size.
// Source coordinates advance by repeated single-precision addition, as the
// pixel values depend on that; since every output row repeats the same
// column walk, the walk is made once per call and reused for each row.

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/graphics/PixelKernels.h"

namespace {

// Accumulated positions can drift past the last row or column; such samples
// take the edge instead of reading outside the buffer.
inline int clampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// Fills rows 0..outH-1 of dst, each the source row rowOf(y) sampled at cols.
// An output row that samples the same source row as the one before is a copy
// of it (an enlargement repeats every row).
template <typename RowOf> void nearestRows(const PixmapLock& dst, const uint32_t* s, size_t sStride,
                                           const std::vector<int32_t>& cols, int rowLength, int outH, RowOf rowOf)
{
    const pixelkernels::Kernels& k = pixelkernels::active();
    int last = -1;
    for (int y = 0; y < outH; ++y) {
        const int row = rowOf(y);
        uint32_t* d = dst.row(y);
        if (row == last) std::memcpy(d, dst.row(y - 1), cols.size() * 4);
        else k.gatherRow(d, s + static_cast<size_t>(row) * sStride, cols.data(), cols.size(), rowLength);
        last = row;
    }
}

}  // namespace

bool bPixmap::scale(float factor, const bPixmap* source, int quality)
{
    if (!(factor > 0)) return false;
    if (factor == 1.0f) {
        if (source && source != this) copy(source->m_bitmap);
        return true;
    }
    bPixmap temp;
    if (!source || source == this) {
        temp.take(*this);
        source = &temp;
    }
    const int sw = source->m_width, sh = source->m_height;
    const float fw = static_cast<float>(sw) * factor, fh = static_cast<float>(sh) * factor;
    if (!(fw < 2147483520.0f && fh < 2147483520.0f)) return false;  // no bitmap that large
    const int nw = static_cast<int>(fw), nh = static_cast<int>(fh);
    create(nw, nh, nullptr);

    const float step = 1.0f / factor;
    const float k2 = 2.0f / factor;
    PixmapLock src(source);
    PixmapLock dst(this);
    if (!src || !dst) return false;
    const int rowLength = std::min(bufX(sw), src.width());
    const int rowCount = std::min(bufY(sh), src.height());
    const int outW = std::min(bufX(nw), dst.width());
    const int outH = std::min(bufY(nh), dst.height());
    if (rowLength <= 0 || rowCount <= 0) return false;
    const uint32_t* s = src.pixels();
    const size_t sStride = static_cast<size_t>(src.width());

    if (quality <= 49) {
        std::vector<int32_t> cols(static_cast<size_t>(std::max(outW, 0)));
        float fx = 0.0f;
        for (int x = 0; x < outW; ++x) {
            cols[static_cast<size_t>(x)] = clampIndex(static_cast<int>(fx), rowLength);
            fx += step;
        }
        float fy = 0.0f;
        nearestRows(dst, s, sStride, cols, rowLength, outH, [&](int) {
            const int row = clampIndex(static_cast<int>(fy), rowCount);
            fy += step;
            return row;
        });
        return true;
    }

    // Smooth. The column walk (with its pull-back at the right edge) is the
    // same on every row: keep each column's pair and clamped x weight.
    const bool shrinking = factor < 1.0f;
    struct Column {
        int x0, x1;
        float fx;  // clamped weight
    };
    std::vector<Column> cols(static_cast<size_t>(std::max(outW, 0)));
    {
        float fx = 0.0f;
        for (int x = 0; x < outW; ++x) {
            int sx = static_cast<int>(fx);
            if (sx + 1 >= rowLength) {
                sx = rowLength - 2;
                fx = static_cast<float>(sx);
            }
            const float wx = shrinking ? 0.5f : (fx - static_cast<float>(sx)) * k2;
            // A source one pixel wide has no right neighbour: both samples are column 0.
            const int x0 = clampIndex(sx, rowLength), x1 = clampIndex(sx + 1, rowLength);
            cols[static_cast<size_t>(x)] = Column{x0, x1, colorblend::clampUnit(wx)};
            fx += step;
        }
    }
    // Each channel of a mix is (sum of corner channel x weight) >> 8, where
    // the weights sum to at most 256: no sum reaches 65536, so the packed
    // two-channel sums never carry into each other and each byte can be
    // mixed on its own in 16-bit lanes. Rows are therefore worked as byte
    // planes: the corner words gathered per source row (the column walk is
    // the same on every row), the weights spread to one per byte.
    const size_t bytes = cols.size() * 4;
    // The weights of a row depend only on its y weight; rows often share one
    // (a factor of 2 has two), so the last few weight rows are kept.
    struct WeightRow {
        float wy;
        std::vector<uint16_t> w[4];  // per byte: top-left, top-right, bottom-left, bottom-right
    };
    std::vector<WeightRow> cache;
    size_t nextSlot = 0;
    constexpr size_t CACHE_ROWS = 4;
    auto weightsFor = [&](float wy) -> const WeightRow& {
        for (const WeightRow& r : cache)
            if (r.wy == wy) return r;
        if (cache.size() < CACHE_ROWS) {
            cache.push_back(WeightRow{wy, {}});
            nextSlot = cache.size() - 1;
            for (std::vector<uint16_t>& w : cache[nextSlot].w) w.resize(bytes);
        } else {
            nextSlot = (nextSlot + 1) % CACHE_ROWS;
            cache[nextSlot].wy = wy;
        }
        WeightRow& row = cache[nextSlot];
        const float gy = 1.0f - wy;
        for (size_t x = 0; x < cols.size(); ++x) {
            const float fx = cols[x].fx, gx = 1.0f - fx;
            const uint16_t w[4] = {static_cast<uint16_t>(static_cast<uint32_t>(gx * gy * 256.0f)),
                                   static_cast<uint16_t>(static_cast<uint32_t>(fx * gy * 256.0f)),
                                   static_cast<uint16_t>(static_cast<uint32_t>(gx * wy * 256.0f)),
                                   static_cast<uint16_t>(static_cast<uint32_t>(fx * wy * 256.0f))};
            for (int k = 0; k < 4; ++k) std::fill_n(row.w[k].data() + 4 * x, 4, w[k]);
        }
        return row;
    };
    // Source rows gathered at the left and right columns of every output pixel.
    struct GatheredRow {
        int row = -1;
        std::vector<uint32_t> left, right;
    };
    GatheredRow gathered[3];
    for (GatheredRow& g : gathered) {
        g.left.resize(cols.size());
        g.right.resize(cols.size());
    }
    auto gatheredFor = [&](int row, int keepRow) -> const GatheredRow& {
        GatheredRow* spare = nullptr;
        for (GatheredRow& g : gathered) {
            if (g.row == row) return g;
            if (g.row != keepRow && (!spare || g.row == -1)) spare = &g;
        }
        spare->row = row;
        const uint32_t* r = s + static_cast<size_t>(row) * sStride;
        for (size_t x = 0; x < cols.size(); ++x) {
            spare->left[x] = r[cols[x].x0];
            spare->right[x] = r[cols[x].x1];
        }
        return *spare;
    };
    float fy = 0.0f;
    for (int y = 0; y < outH; ++y) {
        int sy = static_cast<int>(fy);
        if (sy + 1 >= rowCount) {
            sy = rowCount - 2;
            fy = static_cast<float>(sy);
        }
        const float wy = colorblend::clampUnit(shrinking ? 0.5f : (fy - static_cast<float>(sy)) * k2);
        const WeightRow& weights = weightsFor(wy);
        const int row0 = clampIndex(sy, rowCount), row1 = clampIndex(sy + 1, rowCount);
        const GatheredRow& top = gatheredFor(row0, row1);
        const GatheredRow& bottom = gatheredFor(row1, row0);
        const uint8_t* c1 = reinterpret_cast<const uint8_t*>(top.left.data());
        const uint8_t* c2 = reinterpret_cast<const uint8_t*>(top.right.data());
        const uint8_t* c3 = reinterpret_cast<const uint8_t*>(bottom.left.data());
        const uint8_t* c4 = reinterpret_cast<const uint8_t*>(bottom.right.data());
        const uint16_t *w1 = weights.w[0].data(), *w2 = weights.w[1].data(), *w3 = weights.w[2].data(),
                       *w4 = weights.w[3].data();
        pixelkernels::active().mixBytes(reinterpret_cast<uint8_t*>(dst.row(y)), c1, c2, c3, c4, w1, w2, w3, w4, bytes);
        fy += step;
    }
    return true;
}

bool bPixmap::scaleUpPart(int x, int y, int w, int h, const bPixmap* source)
{
    // An empty or negative part has no pixels to enlarge.
    if (w <= 0 || h <= 0) return false;
    bPixmap temp;
    if (!source || source == this) {
        temp.take(*this);
        source = &temp;
    }
    const int W = source->m_width, H = source->m_height;
    w = std::min(w, W);
    h = std::min(h, H);
    if (x < 0) x = 0;
    else if (x + w > W) x = W - w;
    if (y < 0) y = 0;
    else if (y + h > H) y = H - h;
    create(W, H, nullptr);
    PixmapLock src(source);
    PixmapLock dst(this);
    if (!src || !dst) return false;
    const int bw = bufX(W), bh = bufY(H), cw = bufX(w), ch = bufY(h);
    if (bw <= 0 || bh <= 0) return false;
    const float stepX = static_cast<float>(cw) / static_cast<float>(bw);
    const float stepY = static_cast<float>(ch) / static_cast<float>(bh);
    const int outW = std::min(bw, dst.width()), outH = std::min(bh, dst.height());
    const int srcW = src.width(), srcH = src.height();
    const uint32_t* s = src.pixels();

    const int rowLength = std::min(bw, srcW);
    std::vector<int32_t> cols(static_cast<size_t>(std::max(outW, 0)));
    float fx = static_cast<float>(x);
    for (int i = 0; i < outW; ++i) {
        cols[static_cast<size_t>(i)] = clampIndex(static_cast<int>(fx), rowLength);
        fx += stepX;
    }
    // Rows are bw words long; the source buffer's own width is that length.
    float fy = static_cast<float>(y);
    nearestRows(dst, s, static_cast<size_t>(srcW), cols, rowLength, outH, [&](int) {
        const int row = clampIndex(static_cast<int>(fy), srcH);
        fy += stepY;
        return row;
    });
    return true;
}
