#pragma once
// The innermost pixel loops of the effects, built for the baseline
// instruction set, for AVX2 and for AVX-512 (F, BW, VL and VBMI), and picked
// at start-up by what the processor supports. Every variant gives the same words as the plain one;
// a test can force each variant in turn to check that.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pixelkernels {

// One output row of the glow, for the kernel below. A group's alpha sum is
// its runs (a column-sum row minus another) plus its single cells (an alpha
// row), added in 16 bits (wrapping; the caller keeps each group under 257
// cells, so the sum is exact), then multiplied by its weight in 32 bits. The
// row pointers are already moved to the cell's column; each group takes its
// runs and cells in order from the two lists.
struct GlowGroup {
    int32_t weight;
    uint32_t runs, cells;
};
struct GlowRow {
    const GlowGroup* groups;
    size_t groupCount;
    const uint16_t* const* runs;  // two per run: the higher row, then the lower
    const uint16_t* const* cells;
    const uint16_t* zeros;  // n zeros
    uint16_t* part;         // scratch for n sums
    int32_t* acc;           // scratch for n sums
};

struct Kernels {
    const char* name;
    // changeOpacity: new alpha (k * A) >> 8, pixels with A <= clearedUpTo become 0 (k <= 256).
    void (*opacityLow)(uint32_t* p, size_t n, uint32_t k, uint32_t clearedUpTo);
    // changeOpacity for 256 < k <= 65536: alpha min(k * A, 65535) >> 8, 0 when that is 0.
    void (*opacityHigh)(uint32_t* p, size_t n, uint32_t k);
    void (*gray)(const uint32_t* s, uint32_t* d, size_t n);
    // Clears pixels whose squared RGB distance to the key is below t2.
    void (*mask)(uint32_t* p, size_t n, uint32_t key, float t2);
    // Sum of R + G + B over the pixels.
    uint64_t (*channelSum)(const uint32_t* p, size_t n);
    // autoCorrect's mapping with green = clamp(R + G + B + offset, 0, 255).
    void (*exposure)(uint32_t* p, size_t n, int offset);
    // R, G and B each through table t (256 entries), alpha kept.
    void (*tone)(uint32_t* p, size_t n, const uint8_t* t);
    // d[i] = row[cols[i]]; every cols[i] lies in [0, rowLength).
    void (*gatherRow)(uint32_t* d, const uint32_t* row, const int32_t* cols, size_t n, int32_t rowLength);
    // One byte plane of a smooth-scale row: (c1 w1 + c2 w2 + c3 w3 + c4 w4) >> 8 per byte.
    void (*mixBytes)(uint8_t* d, const uint8_t* c1, const uint8_t* c2, const uint8_t* c3, const uint8_t* c4,
                     const uint16_t* w1, const uint16_t* w2, const uint16_t* w3, const uint16_t* w4, size_t n);
    // A band of a turned row, nearest sampling, no overlay: outside samples are 0.
    void (*turnRow)(uint32_t* d, const uint32_t* pixels, int32_t sw, int32_t sh, int x0, int n, float cosA, float sinA,
                    float uy, float vy, float kx, float ky, float how, float hsw, float hsh);
    // d[j * dStride + i] = s[i * rowStep + j * colStep] for a w x h block (quarter turns).
    void (*turnBlock)(uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t rowStep, ptrdiff_t colStep, int w,
                      int h);
    // alpha[x] = s[x] >> 24 and out[x] = above[x] + alpha[x] in 16 bits (wrapping): the
    // glow's alpha rows and column sums.
    void (*addAlphaRow)(uint16_t* out, uint16_t* alpha, const uint16_t* above, const uint32_t* s, size_t n);
    // A w x h glyph: premultiplied src through 8-bit coverage m OVER d (strides
    // in words and bytes), rounded per channel as the compositor rounds (its pixels exactly).
    void (*coverGlyph)(uint32_t* d, size_t dStride, const uint8_t* m, size_t mStride, size_t w, size_t h, uint32_t src);
    // A premultiplied w x h image OVER d (strides in words), as the compositor blends it.
    void (*overImage)(uint32_t* d, size_t dStride, const uint32_t* s, size_t sStride, size_t w, size_t h);
    // One output row of the glow: each group's alpha sum, then acc = the sum of weight x group
    // sum, ga = acc / cnt truncated and clamped to 0..255 (cnt given by its reciprocal rounded
    // up, exact for |acc| < 2^31), then the source pixel over the glow colour.
    void (*glowRow)(uint32_t* d, const uint32_t* s, const GlowRow& row, const double* recip, uint32_t rgb, size_t n);
};

// The variant in use (the fastest the processor runs, unless one is forced).
const Kernels& active();

// Every variant built in, the plain one first; supported() tells which this
// processor runs. use() forces one by name and returns false when it cannot.
std::vector<std::string> variants();
bool supported(const std::string& name);
bool use(const std::string& name);

}  // namespace pixelkernels
