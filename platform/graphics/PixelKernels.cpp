// The plain variant of the pixel kernels and the choice between variants.

#include "platform/graphics/PixelKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/graphics/BlendMath.h"

namespace pixelkernels {

// Either getter returns null when its variant was not compiled for this machine type, so the
// result needs a test before use.
const Kernels* avx2Kernels();    // PixelKernelsAvx2.cpp
const Kernels* avx512Kernels();  // PixelKernelsAvx512.cpp

namespace {

#include "platform/graphics/PixelKernelLoops.h"

// The loops are included inside the unnamed namespace, giving each variant its own private copy.
// With external linkage the linker could merge copies compiled for different instruction sets.
const Kernels PLAIN = ZIM_PIXEL_KERNEL_TABLE("plain");

struct Variant {
    const Kernels* kernels;  // null when not built for this machine type
    bool (*runs)();
};

bool always() { return true; }

bool runsAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool runsAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    // AVX2 is tested as well because the AVX-512 table is compiled with both enabled.
    return runsAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

// Plain first, fastest last.
const std::vector<Variant>& all()
{
    static const std::vector<Variant> v = [] {
        std::vector<Variant> list{{&PLAIN, always}};
        if (const Kernels* k = avx2Kernels()) list.push_back({k, runsAvx2});
        if (const Kernels* k = avx512Kernels()) list.push_back({k, runsAvx512});
        return list;
    }();
    return v;
}

const Kernels* best()
{
    // The last supported entry wins, so the order of all() is the ranking: with AVX2 but no
    // AVX-512 the choice moves from plain to avx2 and stays there.
    const Kernels* chosen = &PLAIN;
    for (const Variant& v : all())
        if (v.runs()) chosen = v.kernels;
    return chosen;
}

// Returns a reference to the pointer itself so that use() can replace it. best() runs once, on the
// first call.
const Kernels*& current()
{
    static const Kernels* chosen = best();
    return chosen;
}

const Kernels* byName(const std::string& name)
{
    // A variant that is built in but cannot run here gives null, just like an unknown name, so
    // use() leaves the current choice alone.
    for (const Variant& v : all())
        if (name == v.kernels->name) return v.runs() ? v.kernels : nullptr;
    return nullptr;
}

}  // namespace

const Kernels& active() { return *current(); }

std::vector<std::string> variants()
{
    std::vector<std::string> names;
    for (const Variant& v : all()) names.emplace_back(v.kernels->name);
    return names;
}
bool supported(const std::string& name) { return byName(name) != nullptr; }

bool use(const std::string& name)
{
    const Kernels* k = byName(name);
    if (!k) return false;
    current() = k;
    return true;
}

}  // namespace pixelkernels
