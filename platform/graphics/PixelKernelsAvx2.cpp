// The AVX2 variant of the pixel kernels: the same loops compiled for AVX2
// (no FMA, so every float step rounds as in the plain variant), plus the
// hand-written gathers and blends. Only called after the processor said yes.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/graphics/BlendMath.h"
#include "platform/graphics/PixelKernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define ZIM_KERNELS_AVX2 1

namespace pixelkernels {
namespace {

#include "platform/graphics/PixelKernelLoops.h"

}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const Kernels* avx2Kernels()
{
    static const Kernels k = ZIM_PIXEL_KERNEL_TABLE("avx2");
    return &k;
}

}  // namespace pixelkernels

#else

namespace pixelkernels {
const Kernels* avx2Kernels() { return nullptr; }
}  // namespace pixelkernels

#endif
