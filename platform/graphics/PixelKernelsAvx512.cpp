// The AVX-512 variant of the pixel kernels: the AVX2 variant with the byte
// table of correct() done by 128-entry byte permutes (AVX-512 VBMI). Only
// called after the processor said yes.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/graphics/BlendMath.h"
#include "platform/graphics/PixelKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

// GCC 12 reports its own placeholder vectors in the AVX-512 headers as
// possibly uninitialised once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi,prefer-vector-width=512")
#endif
#define ZIM_KERNELS_AVX2 1
#define ZIM_KERNELS_AVX512 1

namespace pixelkernels {
namespace {

#include "platform/graphics/PixelKernelLoops.h"

}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#pragma GCC diagnostic pop

const Kernels* avx512Kernels()
{
    static const Kernels k = ZIM_PIXEL_KERNEL_TABLE("avx512");
    return &k;
}

}  // namespace pixelkernels

#else

namespace pixelkernels {
const Kernels* avx512Kernels() { return nullptr; }
}  // namespace pixelkernels

#endif
