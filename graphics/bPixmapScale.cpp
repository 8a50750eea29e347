// Scaling by a factor (nearest or smooth) and zooming a part to full size.
// Source coordinates advance by repeated single-precision addition, as the
// pixel values depend on that; since every output row repeats the same
// column walk, the walk is made once per call and reused for each row.

#include <algorithm>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"

namespace {

// Accumulated positions can drift past the last row or column; such samples
// take the edge instead of reading outside the buffer.
inline int clampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

}  // namespace

bool bPixmap::scale(float factor, const bPixmap* source, int quality) {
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
        std::vector<int> cols(static_cast<size_t>(std::max(outW, 0)));
        float fx = 0.0f;
        for (int x = 0; x < outW; ++x) {
            cols[static_cast<size_t>(x)] = clampIndex(static_cast<int>(fx), rowLength);
            fx += step;
        }
        float fy = 0.0f;
        for (int y = 0; y < outH; ++y) {
            const uint32_t* r = s + static_cast<size_t>(clampIndex(static_cast<int>(fy), rowCount)) * sStride;
            uint32_t* d = dst.row(y);
            for (int x = 0; x < outW; ++x) d[x] = r[cols[static_cast<size_t>(x)]];
            fy += step;
        }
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
    // The weights of a row depend only on its y weight; rows often share one
    // (a factor of 2 has two), so the last few weight rows are kept.
    struct WeightRow {
        float wy;
        std::vector<colorblend::MixWeights> w;
    };
    std::vector<WeightRow> cache;
    size_t nextSlot = 0;
    constexpr size_t kCacheRows = 4;
    auto weightsFor = [&](float wy) -> const std::vector<colorblend::MixWeights>& {
        for (const WeightRow& r : cache)
            if (r.wy == wy) return r.w;
        if (cache.size() < kCacheRows) {
            cache.push_back(WeightRow{wy, std::vector<colorblend::MixWeights>(cols.size())});
            nextSlot = cache.size() - 1;
        } else {
            nextSlot = (nextSlot + 1) % kCacheRows;
            cache[nextSlot].wy = wy;
        }
        std::vector<colorblend::MixWeights>& w = cache[nextSlot].w;
        const float gy = 1.0f - wy;
        for (size_t x = 0; x < cols.size(); ++x) {
            const float fx = cols[x].fx, gx = 1.0f - fx;
            w[x] = colorblend::MixWeights{static_cast<uint32_t>(gx * gy * 256.0f), static_cast<uint32_t>(fx * gy * 256.0f),
                                          static_cast<uint32_t>(gx * wy * 256.0f), static_cast<uint32_t>(fx * wy * 256.0f)};
        }
        return w;
    };
    float fy = 0.0f;
    for (int y = 0; y < outH; ++y) {
        int sy = static_cast<int>(fy);
        if (sy + 1 >= rowCount) {
            sy = rowCount - 2;
            fy = static_cast<float>(sy);
        }
        const float wy = colorblend::clampUnit(shrinking ? 0.5f : (fy - static_cast<float>(sy)) * k2);
        const std::vector<colorblend::MixWeights>& weights = weightsFor(wy);
        const uint32_t* r0 = s + static_cast<size_t>(clampIndex(sy, rowCount)) * sStride;
        const uint32_t* r1 = s + static_cast<size_t>(clampIndex(sy + 1, rowCount)) * sStride;
        uint32_t* d = dst.row(y);
        for (int x = 0; x < outW; ++x) {
            const Column& c = cols[static_cast<size_t>(x)];
            const colorblend::MixWeights& w = weights[static_cast<size_t>(x)];
            // A whole weight on the first corner is that corner, unchanged.
            d[x] = w.w1 == 256 ? r0[c.x0] : colorblend::mix(r0[c.x0], r0[c.x1], r1[c.x0], r1[c.x1], w);
        }
        fy += step;
    }
    return true;
}

bool bPixmap::scaleUpPart(int x, int y, int w, int h, const bPixmap* source) {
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
    if (x < 0)
        x = 0;
    else if (x + w > W)
        x = W - w;
    if (y < 0)
        y = 0;
    else if (y + h > H)
        y = H - h;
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

    std::vector<int> cols(static_cast<size_t>(outW));
    float fx = static_cast<float>(x);
    for (int i = 0; i < outW; ++i) {
        cols[static_cast<size_t>(i)] = clampIndex(static_cast<int>(fx), std::min(bw, srcW));
        fx += stepX;
    }
    float fy = static_cast<float>(y);
    for (int j = 0; j < outH; ++j) {
        // Rows are bw words long; the source buffer's own width is that length.
        const int row = clampIndex(static_cast<int>(fy), srcH);
        const uint32_t* r = s + static_cast<size_t>(row) * static_cast<size_t>(srcW);
        uint32_t* d = dst.row(j);
        for (int i = 0; i < outW; ++i) d[i] = r[cols[static_cast<size_t>(i)]];
        fy += stepY;
    }
    return true;
}
