// Quarter turns with mirroring, and rotation by any angle onto an output of
// any size under an optional overlay (one or two turning layers). The any-
// angle sampling keeps the single-precision steps per pixel, in order, so
// the nearest source pixel is the same one the plain formula picks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/ColorBlend.h"
#include "graphics/PixmapLock.h"
#include "graphics/bPixmap.h"
#include "platform/base/Math.h"
#include "platform/graphics/PixelKernels.h"

using Osp::Base::Utility::Math;

bool bPixmap::rotate(int angle, bool mirror, const bPixmap* source)
{
    int q = ((angle / 90) * 90) % 360;
    q = (q + 360) % 360;
    bPixmap temp;
    if (source == this) source = nullptr;  // the target is re-created below
    if (source) {
        if (source->m_width == 0 || source->m_height == 0 || !source->m_bitmap) return false;
        if (q == 0 && !mirror) return copy(source->m_bitmap);
    } else {
        if (q == 0 && !mirror) return true;
        if (m_width == 0 || m_height == 0 || !valid()) return false;
        temp.take(*this);
        source = &temp;
    }
    PixmapLock src(source);
    if (!src) return false;
    const int W = src.width(), H = src.height();
    const bool sideways = q == 90 || q == 270;
    const int ow = sideways ? H : W, oh = sideways ? W : H;
    create(ow, oh, nullptr);
    PixmapLock dst(this);
    if (!dst || dst.width() != ow || dst.height() != oh) return false;

    const uint32_t* s = src.pixels();
    const size_t sStride = static_cast<size_t>(W);
    if (!sideways) {
        for (int oy = 0; oy < oh; ++oy) {
            uint32_t* d = dst.row(oy);
            const uint32_t* r = s + static_cast<size_t>(q == 0 ? oy : H - 1 - oy) * sStride;
            if (q == 180 && mirror) std::copy(r, r + W, d);
            else  // mirrored, or turned by 180
                for (int ox = 0; ox < ow; ++ox) d[ox] = r[W - 1 - ox];
        }
        return true;
    }
    // Sideways turns read the source down its columns: done in square tiles
    // whose source and output lines both stay in the first-level cache.
    // Output (ox, oy) takes source row rowOf(ox), column colOf(oy), each a
    // step of one line or one word, forwards or backwards.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(sStride);
    const ptrdiff_t rowStep = (q == 90 && !mirror) ? -stride : stride;
    const ptrdiff_t colStep = (q == 270 && !mirror) ? -1 : 1;
    const uint32_t* origin = s + (rowStep < 0 ? static_cast<ptrdiff_t>(H - 1) * stride : 0) + (colStep < 0 ? W - 1 : 0);
    const pixelkernels::Kernels& k = pixelkernels::active();
    constexpr int TILE = 32;
    for (int oy0 = 0; oy0 < oh; oy0 += TILE)
        for (int ox0 = 0; ox0 < ow; ox0 += TILE)
            k.turnBlock(dst.row(oy0) + ox0, static_cast<ptrdiff_t>(ow), origin + ox0 * rowStep + oy0 * colStep, rowStep,
                        colStep, std::min(TILE, ow - ox0), std::min(TILE, oh - oy0));
    return true;
}

namespace {

// Source buffers up to this many words are addressed with 32-bit indices.
constexpr unsigned long long MAX_INDEX = 0x80000000ull;

// One turning layer: where output pixel (x, y) samples its source.
struct TurnedLayer {
    const uint32_t* pixels = nullptr;
    size_t limit = 0;  // words addressable in this layer's buffer
    float sinA = 0, cosA = 0;
};

TurnedLayer makeLayer(const PixmapLock& lock, float angle)
{
    TurnedLayer layer;
    if (!lock) return layer;
    const double rad = -angle * Math::GetPi() / 180.0;
    layer.pixels = lock.pixels();
    layer.limit = lock.count();
    layer.sinA = static_cast<float>(Math::Sin(rad));
    layer.cosA = static_cast<float>(Math::Cos(rad));
    return layer;
}

// Composes the layers (bottom first) under the overlay onto the target.
// The sampling sizes (sw x sh) are those of the first layer.
bool renderTurned(bPixmap& target, int w, int h, const TurnedLayer* layers, int layerCount, int sw, int sh,
                  bPixmap* overlay)
{
    PixmapLock over(overlay);
    const bool useOverlay = overlay && overlay->width() > 0 && overlay->height() > 0 && over;
    if (useOverlay) {
        w = overlay->width();
        h = overlay->height();
    }
    target.create(w, h, nullptr);
    PixmapLock dst(&target);
    if (!dst) return false;
    const int ow = dst.width(), oh = dst.height();
    const float kx = static_cast<float>(sw) / static_cast<float>(ow);
    const float ky = static_cast<float>(sh) / static_cast<float>(oh);
    const float hsw = static_cast<float>(sw) * 0.5f, hsh = static_cast<float>(sh) * 0.5f;
    const float how = static_cast<float>(ow) * 0.5f, hoh = static_cast<float>(oh) * 0.5f;
    const float swf = static_cast<float>(sw), shf = static_cast<float>(sh);

    // One layer and no overlay: p starts at 0, and a merge over a transparent
    // top is the layer pixel itself, so the sample is copied. Each row is
    // done in two passes: the float sampling positions, in the formula's own
    // order of operations, in a loop that vectorises, then the gather.
    if (layerCount == 1 && !useOverlay && layers[0].pixels &&
        static_cast<unsigned long long>(sw) * static_cast<unsigned long long>(sh) < MAX_INDEX &&
        layers[0].limit >= static_cast<size_t>(sw) * static_cast<size_t>(sh)) {
        const TurnedLayer& L = layers[0];
        const pixelkernels::Kernels& k = pixelkernels::active();
        // Output columns go in bands, so that successive rows sample
        // neighbouring source lines that are still cached; the order does
        // not change any pixel.
        constexpr int BAND = 64;
        for (int x0 = 0; x0 < ow; x0 += BAND) {
            const int n = std::min(BAND, ow - x0);
            for (int y = 0; y < oh; ++y) {
                const float fy = static_cast<float>(y) - hoh;
                k.turnRow(dst.row(y) + x0, L.pixels, sw, sh, x0, n, L.cosA, L.sinA, L.sinA * fy, L.cosA * fy, kx, ky,
                          how, hsw, hsh);
            }
        }
        return true;
    }

    for (int y = 0; y < oh; ++y) {
        uint32_t* d = dst.row(y);
        const uint32_t* o = (useOverlay && y < over.height()) ? over.row(y) : nullptr;
        const int overlayCols = o ? std::min(ow, over.width()) : 0;
        const float fy = static_cast<float>(y) - hoh;
        for (int x = 0; x < ow; ++x) {
            uint32_t p = x < overlayCols ? o[x] : 0u;
            const float fx = static_cast<float>(x) - how;
            // From the top down: each merge puts what lies above (p) over the layer below.
            for (int i = layerCount - 1; i >= 0; --i) {
                const TurnedLayer& L = layers[i];
                if (!L.pixels) continue;
                // (int) truncates: anything above -1 lands on 0; NaN never matches.
                const float uf = (L.cosA * fx + L.sinA * fy) * kx + hsw;
                if (!(uf > -1.0f && uf < swf)) continue;
                const float vf = (-L.sinA * fx + L.cosA * fy) * ky + hsh;
                if (!(vf > -1.0f && vf < shf)) continue;
                const size_t idx = static_cast<size_t>(static_cast<int>(vf)) * static_cast<size_t>(sw) +
                                   static_cast<size_t>(static_cast<int>(uf));
                if (idx < L.limit) p = colorblend::mergeOver(L.pixels[idx], p);
            }
            d[x] = p;
        }
    }
    return true;
}

}  // namespace

bool bPixmap::rotate(int w, int h, float angle, bPixmap& source, bPixmap* overlay)
{
    // The target is re-created; a source or overlay that is the target is read from a move.
    bPixmap temp;
    bPixmap* src = &source;
    if (src == this || overlay == this) {
        temp.take(*this);
        if (src == this) src = &temp;
        if (overlay == this) overlay = &temp;
    }
    PixmapLock s(src);
    if (!s) return false;
    const TurnedLayer layer = makeLayer(s, angle);
    return renderTurned(*this, w, h, &layer, 1, s.width(), s.height(), overlay);
}

bool bPixmap::rotate2(int w, int h, float angle1, bPixmap& source1, float angle2, bPixmap& source2, bPixmap* overlay)
{
    bPixmap temp;
    bPixmap* s1 = &source1;
    bPixmap* s2 = &source2;
    if (s1 == this || s2 == this || overlay == this) {
        temp.take(*this);
        if (s1 == this) s1 = &temp;
        if (s2 == this) s2 = &temp;
        if (overlay == this) overlay = &temp;
    }
    PixmapLock l1(s1);
    if (!l1) return false;
    PixmapLock l2(s2);  // a second layer that cannot be locked is left out
    // Layers are listed bottom first: source1, then source2 above it.
    const TurnedLayer layers[2] = {makeLayer(l1, angle1), makeLayer(l2, angle2)};
    return renderTurned(*this, w, h, layers, 2, l1.width(), l1.height(), overlay);
}
