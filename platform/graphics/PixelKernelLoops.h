// The bodies of the pixel kernels (see PixelKernels.h). No include guard: each
// variant's source includes this once, inside its own unnamed namespace and
// under its own target, so the same loops are compiled for each instruction
// set. Plain loops are written so that the compiler can vectorise them;
// ZIM_KERNELS_AVX2 adds hand-written forms where the compiler would not.
// Helpers are local (no std::min): a shared inline function compiled here
// for AVX2 could be the copy the linker keeps for every caller.

template <typename T> inline T lesser(T a, T b) { return b < a ? b : a; }
template <typename T> inline T greater(T a, T b) { return a < b ? b : a; }

inline void opacityLow(uint32_t* p, size_t n, uint32_t k, uint32_t clearedUpTo)
{
    // m = k * A is an integer below 2^24, so the float product is exact and
    // multiplies in vector lanes where 32-bit integers do not (baseline x86).
    const float kf = static_cast<float>(k);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const uint32_t a = c >> 24;
        const uint32_t m = static_cast<uint32_t>(static_cast<int>(kf * static_cast<float>(static_cast<int>(a))));
        const uint32_t keep = a > clearedUpTo ? 0xFFFFFFFFu : 0u;
        p[i] = ((c & 0x00FFFFFFu) | ((m >> 8) << 24)) & keep;
    }
}

inline void opacityHigh(uint32_t* p, size_t n, uint32_t k)
{
    const float kf = static_cast<float>(k);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const float m = kf * static_cast<float>(static_cast<int>(c >> 24));
        const int na = lesser(static_cast<int>(m), 65535) >> 8;
        p[i] = na != 0 ? (c & 0x00FFFFFFu) | (static_cast<uint32_t>(na) << 24) : 0u;
    }
}

inline void gray(const uint32_t* s, uint32_t* d, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = s[i];
        const uint32_t l = (((c >> 16) & 0xFF) + 2 * ((c >> 8) & 0xFF) + (c & 0xFF)) >> 2;
        d[i] = (c & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
}

inline void mask(uint32_t* p, size_t n, uint32_t key, float t2)
{
    // Every square and sum stays an integer below 2^24: summed in floats it is
    // exact and equals (float) d.
    const float kr = static_cast<float>((key >> 16) & 0xFF), kg = static_cast<float>((key >> 8) & 0xFF),
                kb = static_cast<float>(key & 0xFF);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const float dr = static_cast<float>(static_cast<int>((c >> 16) & 0xFF)) - kr;
        const float dg = static_cast<float>(static_cast<int>((c >> 8) & 0xFF)) - kg;
        const float db = static_cast<float>(static_cast<int>(c & 0xFF)) - kb;
        const float d = dr * dr + dg * dg + db * db;
        p[i] = d < t2 ? 0u : c;
    }
}

inline uint64_t channelSumPlain(const uint32_t* p, size_t n)
{
    // Blocks small enough for 32-bit lanes: 765 * 2^20 < 2^32.
    uint64_t sum = 0;
    constexpr size_t BLOCK = 1 << 20;
    for (size_t start = 0; start < n; start += BLOCK) {
        const size_t end = lesser(n, start + BLOCK);
        uint32_t part = 0;
        for (size_t i = start; i < end; ++i) {
            const uint32_t c = p[i];
            part += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        }
        sum += part;
    }
    return sum;
}

inline int16_t clamp255s(int16_t v) { return lesser<int16_t>(greater<int16_t>(v, 0), 255); }

inline void exposurePlain(uint32_t* p, size_t n, int offset)
{
    // Every intermediate fits 16 bits, which lets the loop run in 16-bit
    // lanes with their native min and max; / truncates toward zero as asked.
    const int16_t off = static_cast<int16_t>(offset);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        const int16_t r = static_cast<int16_t>((c >> 16) & 0xFF), g = static_cast<int16_t>((c >> 8) & 0xFF),
                      b = static_cast<int16_t>(c & 0xFF);
        const int16_t l = clamp255s(static_cast<int16_t>(r + g + b + off));
        const uint32_t nr = static_cast<uint16_t>(clamp255s(static_cast<int16_t>(l + static_cast<int16_t>(r - g) / 2)));
        const uint32_t nb = static_cast<uint16_t>(clamp255s(static_cast<int16_t>(l + static_cast<int16_t>(b - g) / 2)));
        p[i] = 0xFF000000u | (nr << 16) | (static_cast<uint32_t>(static_cast<uint16_t>(l)) << 8) | nb;
    }
}

inline void tonePlain(uint32_t* p, size_t n, const uint8_t* t)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        p[i] = (c & 0xFF000000u) | (uint32_t{t[(c >> 16) & 0xFF]} << 16) | (uint32_t{t[(c >> 8) & 0xFF]} << 8) |
               t[c & 0xFF];
    }
}

inline void gatherRowPlain(uint32_t* d, const uint32_t* row, const int32_t* cols, size_t n, int32_t)
{
    for (size_t i = 0; i < n; ++i) d[i] = row[cols[i]];
}

inline void mixBytes(uint8_t* d, const uint8_t* c1, const uint8_t* c2, const uint8_t* c3, const uint8_t* c4,
                     const uint16_t* w1, const uint16_t* w2, const uint16_t* w3, const uint16_t* w4, size_t n)
{
    // The weights sum to at most 256, so no sum reaches 65536.
    for (size_t j = 0; j < n; ++j) {
        const uint16_t sum = static_cast<uint16_t>(c1[j] * w1[j] + c2[j] * w2[j] + c3[j] * w3[j] + c4[j] * w4[j]);
        d[j] = static_cast<uint8_t>(sum >> 8);
    }
}

// Output column x samples source ((cosA fx + uy) kx + hsw, (-sinA fx + vy) ky + hsh),
// fx = x - how, in this order of single-precision steps; (int) truncates, so
// anything above -1 lands on 0, and NaN is never inside.
inline void turnRowPlain(uint32_t* d, const uint32_t* pixels, int32_t sw, int32_t sh, int x0, int n, float cosA,
                         float sinA, float uy, float vy, float kx, float ky, float how, float hsw, float hsh)
{
    constexpr int CHUNK = 64;
    int32_t idx[CHUNK];
    uint32_t keep[CHUNK];
    const float nsin = -sinA, swf = static_cast<float>(sw), shf = static_cast<float>(sh);
    for (int c0 = 0; c0 < n; c0 += CHUNK) {
        const int m = lesser(CHUNK, n - c0);
        for (int i = 0; i < m; ++i) {
            const float fx = static_cast<float>(x0 + c0 + i) - how;
            const float uf = (cosA * fx + uy) * kx + hsw;
            const float vf = (nsin * fx + vy) * ky + hsh;
            const bool inside = (uf > -1.0f) & (uf < swf) & (vf > -1.0f) & (vf < shf);
            const int u = static_cast<int>(inside ? uf : 0.0f), v = static_cast<int>(inside ? vf : 0.0f);
            idx[i] = v * sw + u;  // word 0 when outside, masked off below
            keep[i] = inside ? 0xFFFFFFFFu : 0u;
        }
        for (int i = 0; i < m; ++i) d[c0 + i] = pixels[idx[i]] & keep[i];
    }
}

// Output pixel (i, j) of a w x h block is s[i * rowStep + j * colStep]: a
// sideways quarter turn or a transpose, walked by the caller in cache tiles.
inline void turnBlockPlain(uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t rowStep, ptrdiff_t colStep,
                           int w, int h)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) d[j * dStride + i] = s[i * rowStep + j * colStep];
}

// alpha[x] = alpha of s[x] and out[x] = above[x] + alpha[x], in 16 bits (wrapping).
inline void addAlphaRow(uint16_t* __restrict out, uint16_t* __restrict alpha, const uint16_t* above,
                        const uint32_t* __restrict s, size_t n)
{
    for (size_t x = 0; x < n; ++x) {
        const uint16_t a = static_cast<uint16_t>(s[x] >> 24);
        alpha[x] = a;
        out[x] = static_cast<uint16_t>(above[x] + a);
    }
}

// total[x] (+)= the sum of hi[j][x] - lo[j][x] over four pairs of rows, in
// 16 bits (wrapping); with acc, the finished total is weighed in: acc[x] += k total[x].
inline void addColumnRuns(uint16_t* __restrict total, bool add, const uint16_t* const* hi, const uint16_t* const* lo,
                          int32_t* __restrict acc, int32_t k, size_t n)
{
    const uint16_t *h0 = hi[0], *h1 = hi[1], *h2 = hi[2], *h3 = hi[3];
    const uint16_t *l0 = lo[0], *l1 = lo[1], *l2 = lo[2], *l3 = lo[3];
    const uint32_t uk = static_cast<uint32_t>(k);
    if (!acc) {
        for (size_t x = 0; x < n; ++x)
            total[x] = static_cast<uint16_t>((add ? total[x] : 0) + (h0[x] - l0[x]) + (h1[x] - l1[x]) +
                                             (h2[x] - l2[x]) + (h3[x] - l3[x]));
        return;
    }
    // The 32-bit sum wraps as the one it stands for; the caller keeps the true sum in range.
    for (size_t x = 0; x < n; ++x) {
        const uint16_t t = static_cast<uint16_t>((add ? total[x] : 0) + (h0[x] - l0[x]) + (h1[x] - l1[x]) +
                                                 (h2[x] - l2[x]) + (h3[x] - l3[x]));
        total[x] = t;
        acc[x] = static_cast<int32_t>(static_cast<uint32_t>(acc[x]) + uk * t);
    }
}

// acc / cnt truncated toward zero, from the reciprocal of cnt rounded up: for
// |acc| < 2^31 the product stays above an exact quotient and below the next
// integer, so truncating it gives the integer quotient.
inline int32_t glowAlpha(int32_t acc, double recip)
{
    const int32_t q = static_cast<int32_t>(static_cast<double>(acc) * recip);
    return lesser(greater(q, 0), 255);  // negative weights sum below 0: no halo
}

inline void glowBlendPlain(uint32_t* d, const uint32_t* s, const int32_t* acc, const double* recip, uint32_t rgb,
                           size_t n)
{
    for (size_t x = 0; x < n; ++x) {
        const int32_t ga = glowAlpha(acc[x], recip[x]);
        d[x] = colorblend::mergeOver(rgb | (static_cast<uint32_t>(ga) << 24), s[x]);
    }
}

// The sums of one glow row for columns x0 to n - 1 into row.acc, group by
// group in passes of four runs (a single cell is its alpha row minus zeros).
inline void glowSumsPlain(const GlowRow& row, size_t x0, size_t n)
{
    const size_t m = n - x0;
    for (size_t x = x0; x < n; ++x) row.acc[x] = 0;
    const uint16_t* const* run = row.runs;
    const uint16_t* const* cell = row.cells;
    for (size_t g = 0; g < row.groupCount; ++g) {
        const GlowGroup& group = row.groups[g];
        uint32_t runsLeft = group.runs, cellsLeft = group.cells;
        bool add = false;
        while (runsLeft || cellsLeft) {
            const uint16_t* hi[4];
            const uint16_t* lo[4];
            for (int j = 0; j < 4; ++j) {
                if (runsLeft) {
                    hi[j] = run[0] + x0;
                    lo[j] = run[1] + x0;
                    run += 2;
                    --runsLeft;
                } else if (cellsLeft) {
                    hi[j] = *cell++ + x0;
                    lo[j] = row.zeros;
                    --cellsLeft;
                } else {
                    hi[j] = lo[j] = row.zeros;
                }
            }
            const bool last = !runsLeft && !cellsLeft;
            addColumnRuns(row.part, add, hi, lo, last ? row.acc + x0 : nullptr, group.weight, m);
            add = true;
        }
    }
}

inline void glowRowPlain(uint32_t* d, const uint32_t* s, const GlowRow& row, const double* recip, uint32_t rgb,
                         size_t n)
{
    glowSumsPlain(row, 0, n);
    glowBlendPlain(d, s, row.acc, recip, rgb, n);
}

// Two channels at a time, each (c x a + 128) rounded as in mulUn8, and sums
// saturated per channel: the compositor's own C formulas.
inline uint32_t timesUn8(uint32_t x, uint32_t a)
{
    uint32_t rb = (x & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((x >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t addSaturatedUn8(uint32_t x, uint32_t y)
{
    uint32_t rb = (x & 0x00FF00FFu) + (y & 0x00FF00FFu);
    rb = (rb | (0x01000100u - ((rb >> 8) & 0x00FF00FFu))) & 0x00FF00FFu;
    uint32_t ag = ((x >> 8) & 0x00FF00FFu) + ((y >> 8) & 0x00FF00FFu);
    ag = (ag | (0x01000100u - ((ag >> 8) & 0x00FF00FFu))) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// Without branches: no cover gives d x 255 = d, and a full cover src itself.
inline void coverRowScalar(uint32_t* d, const uint8_t* m, size_t n, uint32_t src)
{
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = timesUn8(src, m[i]);
        d[i] = addSaturatedUn8(timesUn8(d[i], 255 - (s >> 24)), s);
    }
}

#ifdef __SSE2__
// c x a + 128, then x 257 >> 16: the same rounding in 16-bit lanes.
inline __m128i timesUn8x8(__m128i v, __m128i a)
{
    return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(v, a), _mm_set1_epi16(0x80)), _mm_set1_epi16(0x0101));
}

// Two pixels in 16-bit lanes: s through the cover, OVER d.
inline __m128i coverOver2(__m128i s16, __m128i cover, __m128i d16)
{
    const __m128i sm = timesUn8x8(s16, cover);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sm, 0xFF), 0xFF);
    return _mm_adds_epu8(sm, timesUn8x8(d16, _mm_xor_si128(alpha, _mm_set1_epi16(0xFF))));
}

// Four pixels: the cover bytes in one word.
inline void cover4(uint32_t* d, uint32_t cover4, __m128i s16, uint32_t src, bool opaque)
{
    if (cover4 == 0) return;
    if (cover4 == 0xFFFFFFFFu && opaque) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_set1_epi32(static_cast<int>(src)));
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cover4)), zero);
    const __m128i c2 = _mm_unpacklo_epi16(c16, c16);
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i lo = coverOver2(s16, _mm_unpacklo_epi32(c2, c2), _mm_unpacklo_epi8(px, zero));
    const __m128i hi = coverOver2(s16, _mm_unpackhi_epi32(c2, c2), _mm_unpackhi_epi8(px, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
}

inline void coverRowPlain(uint32_t* d, const uint8_t* m, size_t n, uint32_t src)
{
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), _mm_setzero_si128());
    const bool opaque = (src >> 24) == 255;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t word;
        std::memcpy(&word, m + i, 4);
        cover4(d + i, word, s16, src, opaque);
    }
    coverRowScalar(d + i, m + i, n - i, src);
}

// Four premultiplied pixels s OVER d.
inline void over4(uint32_t* d, const uint32_t* s)
{
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const int alphas = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(src, 24), _mm_set1_epi32(0xFF)));
    if (alphas == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), src);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF) return;
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i full = _mm_set1_epi16(0xFF);
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i s16 = h ? _mm_unpackhi_epi8(src, zero) : _mm_unpacklo_epi8(src, zero);
        const __m128i d16 = h ? _mm_unpackhi_epi8(px, zero) : _mm_unpacklo_epi8(px, zero);
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        out[h] = _mm_adds_epu8(s16, timesUn8x8(d16, _mm_xor_si128(alpha, full)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(out[0], out[1]));
}

inline void overRowPlain(uint32_t* d, const uint32_t* s, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) over4(d + i, s + i);
    for (; i < n; ++i) d[i] = addSaturatedUn8(timesUn8(d[i], 255 - (s[i] >> 24)), s[i]);
}
#else
inline void coverRowPlain(uint32_t* d, const uint8_t* m, size_t n, uint32_t src) { coverRowScalar(d, m, n, src); }
inline void overRowPlain(uint32_t* d, const uint32_t* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) d[i] = addSaturatedUn8(timesUn8(d[i], 255 - (s[i] >> 24)), s[i]);
}
#endif

#ifdef ZIM_KERNELS_AVX2

inline uint64_t channelSum(const uint32_t* p, size_t n)
{
    // Byte sums against zero, alpha masked off: four 64-bit lanes that cannot overflow.
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF), zero = _mm256_setzero_si256();
    __m256i sums = zero;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), rgbMask);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(c, zero));
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + channelSumPlain(p + i, n - i);
}

#ifdef ZIM_KERNELS_AVX512
inline void exposure(uint32_t* p, size_t n, int offset)
{
    // As the AVX2 form below, 16 pixels at a time.
    const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF), off = _mm512_set1_epi16(static_cast<int16_t>(offset));
    const __m512i zero = _mm512_setzero_si512(), byte = _mm512_set1_epi16(0xFF);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    // The byte pickers of each 16-byte lane, as 32-bit words.
    const __m512i greens = _mm512_set4_epi32(static_cast<int>(0xFF0DFF0Du), static_cast<int>(0xFF09FF09u),
                                             static_cast<int>(0xFF05FF05u), static_cast<int>(0xFF01FF01u));
    const __m512i swapped = _mm512_set4_epi32(static_cast<int>(0xFF0CFF0Eu), static_cast<int>(0xFF08FF0Au),
                                              static_cast<int>(0xFF04FF06u), static_cast<int>(0xFF00FF02u));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i c = _mm512_loadu_si512(p + i);
        const __m512i br = _mm512_and_si512(c, lowBytes);
        const __m512i rb = _mm512_shuffle_epi8(c, swapped);
        const __m512i gg = _mm512_shuffle_epi8(c, greens);
        const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(br, rb), _mm512_add_epi16(gg, off));
        const __m512i l = _mm512_min_epi16(_mm512_max_epi16(sum, zero), byte);
        const __m512i d = _mm512_sub_epi16(br, gg);
        const __m512i half = _mm512_srai_epi16(_mm512_add_epi16(d, _mm512_srli_epi16(d, 15)), 1);
        const __m512i nbr = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(l, half), zero), byte);
        _mm512_storeu_si512(p + i, _mm512_or_si512(_mm512_or_si512(nbr, _mm512_slli_epi16(l, 8)), alpha));
    }
    exposurePlain(p + i, n - i, offset);
}
#else
inline void exposure(uint32_t* p, size_t n, int offset)
{
    // In 16-bit lanes, two per pixel: blue and red side by side, green and
    // the sum R + G + B in both, so one pass gives new blue and red together.
    // (d + (d < 0)) >> 1 is d / 2 truncated toward zero.
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF), off = _mm256_set1_epi16(static_cast<int16_t>(offset));
    const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi16(0xFF);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i greens = _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1, -1, 5,
                                            -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
    const __m256i swapped = _mm256_setr_epi8(2, -1, 0, -1, 6, -1, 4, -1, 10, -1, 8, -1, 14, -1, 12, -1, 2, -1, 0, -1, 6,
                                             -1, 4, -1, 10, -1, 8, -1, 14, -1, 12, -1);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i br = _mm256_and_si256(c, lowBytes);    // b, r
        const __m256i rb = _mm256_shuffle_epi8(c, swapped);  // r, b
        const __m256i gg = _mm256_shuffle_epi8(c, greens);   // g, g
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(br, rb), _mm256_add_epi16(gg, off));
        const __m256i l = _mm256_min_epi16(_mm256_max_epi16(sum, zero), byte);
        const __m256i d = _mm256_sub_epi16(br, gg);
        const __m256i half = _mm256_srai_epi16(_mm256_add_epi16(d, _mm256_srli_epi16(d, 15)), 1);
        const __m256i nbr = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(l, half), zero), byte);
        // Bytes nb, l, nr, l: the top one is then forced to 255.
        const __m256i out = _mm256_or_si256(_mm256_or_si256(nbr, _mm256_slli_epi16(l, 8)), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
    }
    exposurePlain(p + i, n - i, offset);
}
#endif

#ifdef ZIM_KERNELS_AVX512
inline void tone(uint32_t* p, size_t n, const uint8_t* t)
{
    // The 256-byte table in four registers: two 128-entry byte permutes,
    // picked by each byte's top bit, map 16 pixels at once; alpha is put back.
    const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64), t2 = _mm512_loadu_si512(t + 128),
                  t3 = _mm512_loadu_si512(t + 192);
    const __mmask64 alpha = 0x8888888888888888ull;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i c = _mm512_loadu_si512(p + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, c, t1), high = _mm512_permutex2var_epi8(t2, c, t3);
        __m512i out = _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), low, high);
        out = _mm512_mask_blend_epi8(alpha, out, c);
        _mm512_storeu_si512(p + i, out);
    }
    tonePlain(p + i, n - i, t);
}
#else
inline void tone(uint32_t* p, size_t n, const uint8_t* t)
{
    // The table as sixteen rows of 16 bytes, each a byte shuffle by the low
    // nibble; the high nibble then picks the row, four bits in a tree of byte
    // blends. Bit 7 is not blended: rows 0-7 are looked up with the low half's
    // bytes and rows 8-15 with the high half's, each zeroed (bit 7 set) for the
    // other half and for alpha, so the two trees are simply or-ed.
    __m256i rows[16];
    for (int j = 0; j < 16; ++j)
        rows[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * j)));
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alphaOff = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i lowNibble = _mm256_set1_epi8(static_cast<char>(0x8F)), otherHalf = _mm256_set1_epi32(0x00808080);
    // The vector steps keep the shuffle and blend units busy and leave the
    // scalar units and load ports idle: a few pixels beside each step are
    // looked up the plain way, in the same time.
    constexpr size_t BESIDE = 3;
    size_t i = 0;
    for (; i + 8 + BESIDE <= n; i += 8 + BESIDE) {
        tonePlain(p + i + 8, BESIDE, t);
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i low = _mm256_and_si256(_mm256_or_si256(c, alphaOff), lowNibble);
        const __m256i high = _mm256_xor_si256(low, otherHalf);
        // Bits 4, 5 and 6 moved to bit 7, where the blends read them.
        const __m256i bit4 = _mm256_slli_epi16(c, 3), bit5 = _mm256_slli_epi16(c, 2), bit6 = _mm256_slli_epi16(c, 1);
        __m256i pairs[8];
        for (int k = 0; k < 8; ++k) {
            const __m256i index = k < 4 ? low : high;
            pairs[k] = _mm256_blendv_epi8(_mm256_shuffle_epi8(rows[2 * k], index),
                                          _mm256_shuffle_epi8(rows[2 * k + 1], index), bit4);
        }
        __m256i quads[4];
        for (int k = 0; k < 4; ++k) quads[k] = _mm256_blendv_epi8(pairs[2 * k], pairs[2 * k + 1], bit5);
        const __m256i lowHalf = _mm256_blendv_epi8(quads[0], quads[1], bit6);
        const __m256i highHalf = _mm256_blendv_epi8(quads[2], quads[3], bit6);
        const __m256i out = _mm256_or_si256(_mm256_or_si256(lowHalf, highHalf), _mm256_and_si256(c, alphaMask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
    }
    tonePlain(p + i, n - i, t);
}
#endif

inline void gatherRow(uint32_t* d, const uint32_t* row, const int32_t* cols, size_t n, int32_t rowLength)
{
    // Eight outputs whose columns lie within eight words of the first are one
    // load and one permute (any enlargement); others are a gather.
    size_t i = 0;
    const __m256i seven = _mm256_set1_epi32(7);
    for (; i + 8 <= n; i += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i));
        const int32_t first = cols[i];
        const __m256i rel = _mm256_sub_epi32(c, _mm256_set1_epi32(first));
        const bool near = first + 8 <= rowLength &&
                          _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi32(rel, seven),
                                                               _mm256_cmpgt_epi32(_mm256_setzero_si256(), rel))) == 0;
        __m256i out;
        if (near)
            out = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first)), rel);
        else out = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), c, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    gatherRowPlain(d + i, row, cols + i, n - i, rowLength);
}

inline void turnRow(uint32_t* d, const uint32_t* pixels, int32_t sw, int32_t sh, int x0, int n, float cosA, float sinA,
                    float uy, float vy, float kx, float ky, float how, float hsw, float hsh)
{
    const __m256 vcos = _mm256_set1_ps(cosA), vnsin = _mm256_set1_ps(-sinA), vuy = _mm256_set1_ps(uy),
                 vvy = _mm256_set1_ps(vy), vkx = _mm256_set1_ps(kx), vky = _mm256_set1_ps(ky),
                 vhow = _mm256_set1_ps(how), vhsw = _mm256_set1_ps(hsw), vhsh = _mm256_set1_ps(hsh),
                 vsw = _mm256_set1_ps(static_cast<float>(sw)), vsh = _mm256_set1_ps(static_cast<float>(sh)),
                 minus1 = _mm256_set1_ps(-1.0f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), stride = _mm256_set1_epi32(sw);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 fx = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i), lane)), vhow);
        const __m256 uf = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(vcos, fx), vuy), vkx), vhsw);
        const __m256 vf = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(vnsin, fx), vvy), vky), vhsh);
        const __m256 inside =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(uf, minus1, _CMP_GT_OQ), _mm256_cmp_ps(uf, vsw, _CMP_LT_OQ)),
                          _mm256_and_ps(_mm256_cmp_ps(vf, minus1, _CMP_GT_OQ), _mm256_cmp_ps(vf, vsh, _CMP_LT_OQ)));
        const __m256i u = _mm256_cvttps_epi32(_mm256_and_ps(uf, inside));
        const __m256i v = _mm256_cvttps_epi32(_mm256_and_ps(vf, inside));
        const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(v, stride), u);
        const __m256i out = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(pixels),
                                                        idx, _mm256_castps_si256(inside), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    if (i < n) turnRowPlain(d + i, pixels, sw, sh, x0 + i, n - i, cosA, sinA, uy, vy, kx, ky, how, hsw, hsh);
}

inline void turnBlock(uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t rowStep, ptrdiff_t colStep, int w,
                      int h)
{
    // Whole 8 x 8 blocks: eight source lines loaded (reversed when the
    // columns run backwards) and transposed in registers.
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const int w8 = (colStep == 1 || colStep == -1) ? w / 8 * 8 : 0, h8 = w8 ? h / 8 * 8 : 0;
    for (int j0 = 0; j0 < h8; j0 += 8)
        for (int i0 = 0; i0 < w8; i0 += 8) {
            __m256i v[8];
            for (int i = 0; i < 8; ++i) {
                const uint32_t* line = s + (i0 + i) * rowStep + j0 * colStep;
                if (colStep == 1) v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line));
                else
                    v[i] = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line - 7)),
                                                       reverse);
            }
            const __m256i a0 = _mm256_unpacklo_epi32(v[0], v[1]), a1 = _mm256_unpackhi_epi32(v[0], v[1]);
            const __m256i a2 = _mm256_unpacklo_epi32(v[2], v[3]), a3 = _mm256_unpackhi_epi32(v[2], v[3]);
            const __m256i a4 = _mm256_unpacklo_epi32(v[4], v[5]), a5 = _mm256_unpackhi_epi32(v[4], v[5]);
            const __m256i a6 = _mm256_unpacklo_epi32(v[6], v[7]), a7 = _mm256_unpackhi_epi32(v[6], v[7]);
            const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
            const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
            const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
            const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
            const __m256i t[8] = {_mm256_permute2x128_si256(b0, b4, 0x20), _mm256_permute2x128_si256(b1, b5, 0x20),
                                  _mm256_permute2x128_si256(b2, b6, 0x20), _mm256_permute2x128_si256(b3, b7, 0x20),
                                  _mm256_permute2x128_si256(b0, b4, 0x31), _mm256_permute2x128_si256(b1, b5, 0x31),
                                  _mm256_permute2x128_si256(b2, b6, 0x31), _mm256_permute2x128_si256(b3, b7, 0x31)};
            for (int j = 0; j < 8; ++j)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + (j0 + j) * dStride + i0), t[j]);
        }
    // The right and bottom edges, one pixel at a time.
    if (w8 < w) turnBlockPlain(d + w8, dStride, s + w8 * rowStep, rowStep, colStep, w - w8, h8);
    if (h8 < h) turnBlockPlain(d + h8 * dStride, dStride, s + h8 * colStep, rowStep, colStep, w, h - h8);
}

// c x a + 128, then x 257 >> 16, in 16 lanes.
inline __m256i timesUn8x16(__m256i v, __m256i a, __m256i half, __m256i k257)
{
    return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(v, a), half), k257);
}

inline void coverRow(uint32_t* d, const uint8_t* m, size_t n, uint32_t src)
{
    // Eight pixels at a time, four in each 256-bit half of 16-bit lanes.
    const __m256i s16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(src)));
    const __m256i half = _mm256_set1_epi16(0x80), k257 = _mm256_set1_epi16(0x0101), ff = _mm256_set1_epi16(0xFF);
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const bool opaque = (src >> 24) == 255;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t cover8;
        std::memcpy(&cover8, m + i, 8);
        if (cover8 == 0) continue;
        if (cover8 == ~0ull && opaque) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_set1_epi32(static_cast<int>(src)));
            continue;
        }
        const __m128i c = _mm_cvtsi64_si128(static_cast<long long>(cover8));
        const __m128i px0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i px1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 4));
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i cover = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(h ? _mm_srli_si128(c, 4) : c, spread));
            const __m256i sm = timesUn8x16(s16, cover, half, k257);
            const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sm, 0xFF), 0xFF);
            const __m256i dst = _mm256_cvtepu8_epi16(h ? px1 : px0);
            out[h] = _mm256_adds_epu8(sm, timesUn8x16(dst, _mm256_xor_si256(alpha, ff), half, k257));
        }
        // Back to bytes: the pack works per 128-bit half, so the halves are put in order after.
        const __m256i packed = _mm256_packus_epi16(out[0], out[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    coverRowPlain(d + i, m + i, n - i, src);
}

inline void overRow(uint32_t* d, const uint32_t* s, size_t n)
{
    // Eight at a time: all opaque is a copy, all clear leaves d, else the blend.
    const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi16(0xFF), byte = _mm256_set1_epi32(0xFF);
    const __m256i half = _mm256_set1_epi16(0x80), k257 = _mm256_set1_epi16(0x0101);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(src, 24), byte)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), src);
            continue;
        }
        if (_mm256_testz_si256(src, src)) continue;
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i s16 = h ? _mm256_unpackhi_epi8(src, zero) : _mm256_unpacklo_epi8(src, zero);
            const __m256i d16 = h ? _mm256_unpackhi_epi8(px, zero) : _mm256_unpacklo_epi8(px, zero);
            const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
            out[h] = _mm256_adds_epu8(s16, timesUn8x16(d16, _mm256_xor_si256(alpha, ff), half, k257));
        }
        // unpack and pack both work within 128-bit halves, so the order comes back as it was.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(out[0], out[1]));
    }
    overRowPlain(d + i, s + i, n - i);
}

#ifdef ZIM_KERNELS_AVX512
// The glow colour is the bottom word of every merge: its channels and their
// products with 255 are the same for all pixels.
struct GlowColour {
    __m512i word, rb, rb255, g, g255;
};

inline GlowColour glowColour(uint32_t rgb)
{
    const uint32_t rb = rgb & 0x00FF00FFu, g = (rgb >> 8) & 0xFFu;
    return GlowColour{_mm512_set1_epi32(static_cast<int>(rgb)), _mm512_set1_epi32(static_cast<int>(rb)),
                      _mm512_set1_epi32(static_cast<int>(rb * 255u)), _mm512_set1_epi32(static_cast<int>(g)),
                      _mm512_set1_epi32(static_cast<int>(g * 255u))};
}

// 16 pixels of glowBlendPlain from their sums, as the AVX2 form below, with
// mask registers for the selects.
inline void glowBlend16(uint32_t* d, const uint32_t* s, __m512i a, const double* recip, const GlowColour& c)
{
    const __m512i byte = _mm512_set1_epi32(0xFF), zero = _mm512_setzero_si512();
    const __m256i qlo =
        _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(a)), _mm512_loadu_pd(recip)));
    const __m256i qhi = _mm512_cvttpd_epi32(
        _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1)), _mm512_loadu_pd(recip + 8)));
    const __m512i ga =
        _mm512_min_epi32(_mm512_max_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(qlo), qhi, 1), zero), byte);
    const __m512i top = _mm512_loadu_si512(s);
    const __m512i ta = _mm512_srli_epi32(top, 24), ta256 = _mm512_slli_epi32(ta, 8);
    const __m512i outA = _mm512_srli_epi32(
        _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi16(_mm512_sub_epi32(byte, ta), ga), ta256), byte), 8);
    const __m512i k = _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(ta256), _mm512_cvtepi32_ps(outA)));
    const __m512i k2 = _mm512_or_si512(k, _mm512_slli_epi32(k, 16));
    const __m512i rb = _mm512_add_epi16(
        c.rb255, _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_and_si512(top, _mm512_set1_epi32(0x00FF00FF)), c.rb), k2));
    const __m512i g = _mm512_add_epi16(
        c.g255, _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_and_si512(_mm512_srli_epi32(top, 8), byte), c.g), k));
    __m512i out = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi32(outA, 24),
                        _mm512_srli_epi32(_mm512_and_si512(rb, _mm512_set1_epi32(static_cast<int>(0xFF00FF00u))), 8)),
        _mm512_and_si512(g, _mm512_set1_epi32(0x0000FF00)));
    const __mmask16 takeTop = _mm512_cmpeq_epi32_mask(ta, byte) | _mm512_cmpeq_epi32_mask(ga, zero);
    out = _mm512_mask_mov_epi32(out, takeTop, top);
    out = _mm512_mask_mov_epi32(out, _mm512_cmpeq_epi32_mask(ta, zero),
                                _mm512_or_si512(c.word, _mm512_slli_epi32(ga, 24)));
    _mm512_storeu_si512(d, out);
}

// The sums of V x 32 columns from x on: each group's sum in 16-bit lanes,
// straight from the rows, then weighed into 2V registers of 32-bit sums.
// Each row pointer is read once for all V registers.
template <int V> inline void glowSums32(const GlowRow& row, size_t x, __m512i* a)
{
    for (int v = 0; v < 2 * V; ++v) a[v] = _mm512_setzero_si512();
    const uint16_t* const* run = row.runs;
    const uint16_t* const* cell = row.cells;
    for (size_t g = 0; g < row.groupCount; ++g) {
        const GlowGroup& group = row.groups[g];
        __m512i t[V];
        for (int v = 0; v < V; ++v) t[v] = _mm512_setzero_si512();
        for (uint32_t j = 0; j < group.runs; ++j, run += 2) {
            const uint16_t *hi = run[0] + x, *lo = run[1] + x;
            for (int v = 0; v < V; ++v)
                t[v] = _mm512_add_epi16(
                    t[v], _mm512_sub_epi16(_mm512_loadu_si512(hi + 32 * v), _mm512_loadu_si512(lo + 32 * v)));
        }
        for (uint32_t j = 0; j < group.cells; ++j, ++cell) {
            const uint16_t* c = *cell + x;
            for (int v = 0; v < V; ++v) t[v] = _mm512_add_epi16(t[v], _mm512_loadu_si512(c + 32 * v));
        }
        const __m512i k = _mm512_set1_epi32(group.weight);
        for (int v = 0; v < V; ++v) {
            a[2 * v] =
                _mm512_add_epi32(a[2 * v], _mm512_mullo_epi32(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(t[v])), k));
            a[2 * v + 1] = _mm512_add_epi32(
                a[2 * v + 1], _mm512_mullo_epi32(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(t[v], 1)), k));
        }
    }
}

inline void glowRow(uint32_t* d, const uint32_t* s, const GlowRow& row, const double* recip, uint32_t rgb, size_t n)
{
    // The sums stay in registers from the rows to the blend.
    const GlowColour colour = glowColour(rgb);
    size_t x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i a[4];
        glowSums32<2>(row, x, a);
        for (int v = 0; v < 4; ++v) glowBlend16(d + x + 16 * v, s + x + 16 * v, a[v], recip + x + 16 * v, colour);
    }
    for (; x + 32 <= n; x += 32) {
        __m512i a[2];
        glowSums32<1>(row, x, a);
        for (int v = 0; v < 2; ++v) glowBlend16(d + x + 16 * v, s + x + 16 * v, a[v], recip + x + 16 * v, colour);
    }
    if (x < n) {
        glowSumsPlain(row, x, n);
        glowBlendPlain(d + x, s + x, row.acc + x, recip + x, rgb, n - x);
    }
}
#else
// The glow colour is the bottom word of every merge: its channels and their
// products with 255 are the same for all pixels.
struct GlowColour {
    __m256i word, rb, rb255, g, g255;
};

inline GlowColour glowColour(uint32_t rgb)
{
    const uint32_t rb = rgb & 0x00FF00FFu, g = (rgb >> 8) & 0xFFu;
    return GlowColour{_mm256_set1_epi32(static_cast<int>(rgb)), _mm256_set1_epi32(static_cast<int>(rb)),
                      _mm256_set1_epi32(static_cast<int>(rb * 255u)), _mm256_set1_epi32(static_cast<int>(g)),
                      _mm256_set1_epi32(static_cast<int>(g * 255u))};
}

// Eight pixels of glowBlendPlain from their sums.
inline void glowBlend8(uint32_t* d, const uint32_t* s, __m256i a, const double* recip, const GlowColour& c)
{
    const __m256i byte = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m128i qlo =
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)), _mm256_loadu_pd(recip)));
    const __m128i qhi = _mm256_cvttpd_epi32(
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)), _mm256_loadu_pd(recip + 4)));
    const __m256i ga = _mm256_min_epi32(_mm256_max_epi32(_mm256_setr_m128i(qlo, qhi), zero), byte);
    const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    // colorblend::mergeOver in lanes. Every product below is at most
    // 255 x 255 and every sum of two at most 255 x 256 - 1: they fit the
    // 16-bit lanes, and the two channels of a lane pair never carry. With
    // the bottom channels b fixed, b (255 - k) + t k is 255 b + (t - b) k,
    // the same in 16 bits (wrapping).
    const __m256i ta = _mm256_srli_epi32(top, 24), ta256 = _mm256_slli_epi32(ta, 8);
    const __m256i outA = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(_mm256_sub_epi32(byte, ta), ga), ta256), byte), 8);
    // 256 ta / outA: both exact in floats, and the rounded quotient of
    // such small integers truncates to the integer quotient (outA is 0
    // only where the selects below take another word).
    const __m256i k = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(ta256), _mm256_cvtepi32_ps(outA)));
    const __m256i k2 = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
    const __m256i rb = _mm256_add_epi16(
        c.rb255, _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_and_si256(top, _mm256_set1_epi32(0x00FF00FF)), c.rb), k2));
    const __m256i g = _mm256_add_epi16(
        c.g255, _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(top, 8), byte), c.g), k));
    __m256i out = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(outA, 24),
                        _mm256_srli_epi32(_mm256_and_si256(rb, _mm256_set1_epi32(static_cast<int>(0xFF00FF00u))), 8)),
        _mm256_and_si256(g, _mm256_set1_epi32(0x0000FF00)));
    const __m256i takeTop = _mm256_or_si256(_mm256_cmpeq_epi32(ta, byte), _mm256_cmpeq_epi32(ga, zero));
    out = _mm256_blendv_epi8(out, top, takeTop);
    out = _mm256_blendv_epi8(out, _mm256_or_si256(c.word, _mm256_slli_epi32(ga, 24)), _mm256_cmpeq_epi32(ta, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
}

// The sums of V x 16 columns from x on: each group's sum in 16-bit lanes,
// straight from the rows, then weighed into 2V registers of 32-bit sums.
// Each row pointer is read once for all V registers.
template <int V> inline void glowSums16(const GlowRow& row, size_t x, __m256i* a)
{
    for (int v = 0; v < 2 * V; ++v) a[v] = _mm256_setzero_si256();
    const uint16_t* const* run = row.runs;
    const uint16_t* const* cell = row.cells;
    for (size_t g = 0; g < row.groupCount; ++g) {
        const GlowGroup& group = row.groups[g];
        __m256i t[V];
        for (int v = 0; v < V; ++v) t[v] = _mm256_setzero_si256();
        for (uint32_t j = 0; j < group.runs; ++j, run += 2) {
            const uint16_t *hi = run[0] + x, *lo = run[1] + x;
            for (int v = 0; v < V; ++v)
                t[v] = _mm256_add_epi16(
                    t[v], _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + 16 * v)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + 16 * v))));
        }
        for (uint32_t j = 0; j < group.cells; ++j, ++cell) {
            const uint16_t* c = *cell + x;
            for (int v = 0; v < V; ++v)
                t[v] = _mm256_add_epi16(t[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 16 * v)));
        }
        const __m256i k = _mm256_set1_epi32(group.weight);
        for (int v = 0; v < V; ++v) {
            a[2 * v] =
                _mm256_add_epi32(a[2 * v], _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(t[v])), k));
            a[2 * v + 1] = _mm256_add_epi32(
                a[2 * v + 1], _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(t[v], 1)), k));
        }
    }
}

inline void glowRow(uint32_t* d, const uint32_t* s, const GlowRow& row, const double* recip, uint32_t rgb, size_t n)
{
    // The sums stay in registers from the rows to the blend.
    const GlowColour colour = glowColour(rgb);
    size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i a[4];
        glowSums16<2>(row, x, a);
        for (int v = 0; v < 4; ++v) glowBlend8(d + x + 8 * v, s + x + 8 * v, a[v], recip + x + 8 * v, colour);
    }
    for (; x + 16 <= n; x += 16) {
        __m256i a[2];
        glowSums16<1>(row, x, a);
        for (int v = 0; v < 2; ++v) glowBlend8(d + x + 8 * v, s + x + 8 * v, a[v], recip + x + 8 * v, colour);
    }
    if (x < n) {
        glowSumsPlain(row, x, n);
        glowBlendPlain(d + x, s + x, row.acc + x, recip + x, rgb, n - x);
    }
}
#endif

#else

inline uint64_t channelSum(const uint32_t* p, size_t n) { return channelSumPlain(p, n); }
inline void exposure(uint32_t* p, size_t n, int offset) { exposurePlain(p, n, offset); }
inline void tone(uint32_t* p, size_t n, const uint8_t* t) { tonePlain(p, n, t); }
inline void gatherRow(uint32_t* d, const uint32_t* row, const int32_t* cols, size_t n, int32_t rowLength)
{
    gatherRowPlain(d, row, cols, n, rowLength);
}
inline void turnRow(uint32_t* d, const uint32_t* pixels, int32_t sw, int32_t sh, int x0, int n, float cosA, float sinA,
                    float uy, float vy, float kx, float ky, float how, float hsw, float hsh)
{
    turnRowPlain(d, pixels, sw, sh, x0, n, cosA, sinA, uy, vy, kx, ky, how, hsw, hsh);
}
inline void glowRow(uint32_t* d, const uint32_t* s, const GlowRow& row, const double* recip, uint32_t rgb, size_t n)
{
    glowRowPlain(d, s, row, recip, rgb, n);
}
inline void turnBlock(uint32_t* d, ptrdiff_t dStride, const uint32_t* s, ptrdiff_t rowStep, ptrdiff_t colStep, int w,
                      int h)
{
    turnBlockPlain(d, dStride, s, rowStep, colStep, w, h);
}
inline void coverRow(uint32_t* d, const uint8_t* m, size_t n, uint32_t src) { coverRowPlain(d, m, n, src); }
inline void overRow(uint32_t* d, const uint32_t* s, size_t n) { overRowPlain(d, s, n); }

#endif

// A whole glyph, row by row: one call per glyph.
inline void coverGlyph(uint32_t* d, size_t dStride, const uint8_t* m, size_t mStride, size_t w, size_t h, uint32_t src)
{
    for (size_t row = 0; row < h; ++row) coverRow(d + row * dStride, m + row * mStride, w, src);
}

// A premultiplied w x h image OVER d (strides in words).
inline void overImage(uint32_t* d, size_t dStride, const uint32_t* s, size_t sStride, size_t w, size_t h)
{
    for (size_t row = 0; row < h; ++row) overRow(d + row * dStride, s + row * sStride, w);
}

// The table of this variant, spelled where it is used (outside the target).
#ifndef ZIM_PIXEL_KERNEL_TABLE
#define ZIM_PIXEL_KERNEL_TABLE(name)                                                                         \
    pixelkernels::Kernels                                                                                    \
    {                                                                                                        \
        name, opacityLow, opacityHigh, gray, mask, channelSum, exposure, tone, gatherRow, mixBytes, turnRow, \
            turnBlock, addAlphaRow, coverGlyph, overImage, glowRow                                           \
    }
#endif
