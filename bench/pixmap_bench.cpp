// Pixmap effects on a 480 x 800 image, each beside memcpy of the same buffer;
// any-angle rotation beside pixman's nearest transform and smooth 2x scaling
// beside pixman's bilinear filter. One run; prints medians and ratios for
// every variant of the pixel kernels this processor runs (the first is the
// one chosen automatically).

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bPixmap.h"
#include "platform/graphics/PixelKernels.h"

namespace {

constexpr int W = 480, H = 800;

// Runs prepare before every pass but outside the timed span, then takes the middle of the sorted
// times. An odd number of runs gives a true median (41 runs: index 20), and runs must be at least
// 1.
double medianMicros(const std::function<void()>& prepare, const std::function<void()>& work, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        prepare();
        auto a = std::chrono::steady_clock::now();
        work();
        auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::micro>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void fillSample(bPixmap& p, int w, int h)
{
    p.create(w, h, nullptr);
    uint32_t* d = p.lock();
    uint32_t s = 12345;
    for (int i = 0; i < w * h; ++i) {
        // A fixed seed gives the same picture on every run, so results can be compared. The
        // multiplication is meant to wrap at 32 bits.
        s = s * 1103515245u + 12345u;
        const uint32_t a = (i % 7 == 0) ? (s >> 24) : 0xFF;  // mostly opaque, some translucent
        d[i] = (a << 24) | ((s >> 8) & 0x00FFFFFF);
    }
    p.unlock();
}

// Overwrites the pixels of p; from must hold exactly as many pixels as p has.
void restore(bPixmap& p, const std::vector<uint32_t>& from)
{
    uint32_t* d = p.lock();
    std::memcpy(d, from.data(), from.size() * 4);
    p.unlock();
}

// Leaves p locked, since the image uses its pixels in place. The caller must release the image
// first and unlock p afterwards. The stride assumes rows packed without padding.
pixman_image_t* pixmanOf(bPixmap& p)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, p.width(), p.height(), p.lock(), p.width() * 4);
}

// Declared ahead because main calls it before its definition further down.
void runAll();

}  // namespace

int main()
{
    // The active kernel is read before use() changes it and goes first. The loop then adds the
    // other variants this processor supports, without repeating the first.
    std::vector<std::string> order{pixelkernels::active().name};
    for (const std::string& v : pixelkernels::variants())
        if (v != order[0] && pixelkernels::supported(v)) order.push_back(v);
    for (const std::string& v : order) {
        // Selects the kernels for the pixmap calls that follow, so this must come before runAll.
        pixelkernels::use(v);
        std::printf("== pixel kernels: %s\n", v.c_str());
        runAll();
    }
    return 0;
}

namespace {

void runAll()
{
    bPixmap codecOwner;
    bPixmap image, out;
    fillSample(image, W, H);
    std::vector<uint32_t> backup(image.lockRead(), image.lockRead() + W * H);
    // lockRead was called twice above, once for each end of the range, so two unlocks balance it.
    image.unlock();
    image.unlock();
    std::vector<uint32_t> copyDst(backup.size());
    const int runs = 41;
    auto none = [] {};
    // Some effects are called on image itself; restoring it before every pass keeps one pass from
    // working on the result of the last.
    auto fresh = [&] { restore(image, backup); };

    // Every ratio printed below divides by this figure, so it gets 201 runs instead of 41.
    const double memcpyUs = medianMicros(
        none, [&] { std::memcpy(copyDst.data(), backup.data(), backup.size() * 4); }, 201);
    std::printf("memcpy 480x800x4: %.1f us\n", memcpyUs);

    struct Row {
        const char* name;
        std::function<void()> work;
    };
    const Row effects[] = {
        {"setAlpha(0.5)", [&] { image.setAlpha(0.5f); }},
        {"changeOpacity(0.33)", [&] { image.changeOpacity(0.33f); }},
        {"gray", [&] { out.gray(image); }},
        {"mask(key, 40)", [&] { image.mask(0x00804020, 40.0f); }},
        {"correct(0.8, 1.1, 1.2)", [&] { image.correct(0.8, 1.1, 1.2, 0, 0, -1, -1); }},
        {"autoCorrect(0.1)", [&] { image.autoCorrect(0.1); }},
        {"rotate quarter 90", [&] { out.rotate(90, false, &image); }},
        {"scaleUpPart 2x", [&] { out.scaleUpPart(100, 100, 240, 400, &image); }},
        {"scale 0.5 nearest", [&] { out.scale(0.5f, &image, 0); }},
        {"glow r5", [&] { out.glow(5.0f, 1.5f, 0xFF00FF00, image); }},
    };
    for (const Row& r : effects) {
        // The first two letters single out the glow row, which gets 7 runs; "gray" also starts
        // with g but fails the second test.
        const double us = medianMicros(fresh, r.work, r.name[0] == 'g' && r.name[1] == 'l' ? 7 : runs);
        std::printf("%-26s %9.1f us  %7.2f x memcpy\n", r.name, us, us / memcpyUs);
    }

    // Any-angle rotation: ours (nearest, under no overlay) vs pixman nearest.
    const double ours = medianMicros(
        none, [&] { out.rotate(W, H, 30.0f, image, nullptr); }, runs);
    bPixmap target(W, H);
    pixman_image_t* src = pixmanOf(image);
    pixman_image_t* dst = pixmanOf(target);
    pixman_transform_t t;
    const double a = 30.0 * M_PI / 180.0;
    pixman_transform_init_identity(&t);
    // pixman's transform leads from a destination pixel back to the source pixel to sample. The
    // three steps move the centre to the origin, turn, and move back, so that (240, 400) maps to
    // itself; their order matters.
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-W / 2.0), pixman_double_to_fixed(-H / 2.0));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(W / 2.0), pixman_double_to_fixed(H / 2.0));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const double pixNearest = medianMicros(
        none, [&] { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H); }, runs);
    std::printf("rotate 30 deg              %9.1f us  %7.2f x memcpy  %5.2f x pixman nearest (%.1f us)\n", ours,
                ours / memcpyUs, ours / pixNearest, pixNearest);
    // The images still point at the locked pixels, so they are released before the unlocks. src
    // and dst are used again below.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    image.unlock();
    target.unlock();

    // Smooth 2x of 240 x 400 vs pixman bilinear.
    bPixmap half;
    // A quarter of the pixels, which doubling brings back to 480 x 800, the size of target and of
    // the memcpy buffer.
    fillSample(half, W / 2, H / 2);
    const double smooth = medianMicros(
        none, [&] { out.scale(2.0f, &half, 100); }, runs);
    const double nearest = medianMicros(
        none, [&] { out.scale(2.0f, &half, 0); }, runs);
    src = pixmanOf(half);
    dst = pixmanOf(target);
    // Replaces the rotation in t entirely. The factor is 0.5 because the transform runs from
    // destination to source: the centre of column 479, 479.5, samples the source at 239.75, which
    // doubles the image.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const double pixBilinear = medianMicros(
        none, [&] { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H); }, runs);
    std::printf("scale 2x smooth 240x400    %9.1f us  %7.2f x memcpy  %5.2f x pixman bilinear (%.1f us)\n", smooth,
                smooth / memcpyUs, smooth / pixBilinear, pixBilinear);
    // Nearest scaling has no pixman counterpart here, so it is set only beside the memcpy of a
    // full 480 x 800 frame.
    std::printf("scale 2x nearest 240x400   %9.1f us  %7.2f x memcpy\n", nearest, nearest / memcpyUs);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    half.unlock();
    target.unlock();
}

}  // namespace
