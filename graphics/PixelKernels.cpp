// The plain variant of the pixel kernels and the choice between variants.

#include "graphics/PixelKernels.h"

#include <algorithm>
#include <cstdint>

#include "graphics/ColorBlend.h"

namespace pixelkernels {

const Kernels* avx2Kernels();  // PixelKernelsAvx2.cpp

namespace {

#include "graphics/PixelKernelLoops.h"

const Kernels kPlain = ZIM_PIXEL_KERNEL_TABLE("plain");

// On builds for other processors the answer is fixed at false, so best() and byName() keep to the
// plain table there.
bool runsAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const Kernels* best() {
    const Kernels* avx2 = avx2Kernels();
    return avx2 && runsAvx2() ? avx2 : &kPlain;
}

// Returns a reference to the stored pointer itself, so use() can replace the choice by assignment.
// best() runs on the first call.
const Kernels*& current() {
    static const Kernels* chosen = best();
    return chosen;
}

// Null for an unknown name and also for an AVX2 table this processor cannot run, so use() refuses
// it and leaves the current choice alone.
const Kernels* byName(const std::string& name) {
    if (name == kPlain.name) return &kPlain;
    const Kernels* avx2 = avx2Kernels();
    if (avx2 && name == avx2->name && runsAvx2()) return avx2;
    return nullptr;
}

}  // namespace

const Kernels& active() { return *current(); }

// Lists what is built in, which may include a variant that supported() rejects on this processor.
std::vector<std::string> variants() {
    std::vector<std::string> names{kPlain.name};
    if (const Kernels* avx2 = avx2Kernels()) names.emplace_back(avx2->name);
    return names;
}

bool supported(const std::string& name) { return byName(name) != nullptr; }

bool use(const std::string& name) {
    const Kernels* k = byName(name);
    if (!k) return false;
    current() = k;
    return true;
}

}  // namespace pixelkernels
