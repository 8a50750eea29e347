// Cost of one remote-control frame: (1) a memcpy of a 480x800x4 frame, (2) a
// remote-like scene drawn through bPainter and our canvas, (3) the same scene
// with raw pixman and FreeType calls. Prints (2)/(1) and (2)/(3) at the end.

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelMath.h"

using Osp::Graphics::Bitmap;

namespace {

constexpr int W = 480, H = 800;
// Placement in both scenes relies on these sizes: images end at y 504, the tracks start at 520,
// and the last row, at 640 + 4 * 32 = 768, is 32 high and ends exactly on H.
constexpr int IMAGE = 96, TRACK_W = 400, TRACK_H = 40, ROW_W = 460, ROW_H = 32;
const char* const LINES[5] = {"Artist Name - A Song Title", "0:42 / 3:57", "Volume 72 %", "Shuffle off, repeat all",
                              "Next: Another Artist - Track"};

// Straight-alpha pixel sources shared by both scenes.
struct Assets {
    std::vector<uint32_t> background, image, track, trackFill;
    Assets()
    {
        background.resize(static_cast<size_t>(W) * H);
        // Alpha is 0xFF throughout, so the background needs no premultiplying later. Red grows
        // with y and green with x: the pixel at x 240, y 400 is 0xFF7F7F40.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                background[static_cast<size_t>(y) * W + x] =
                    0xFF000000u | ((y * 255 / H) << 16) | ((x * 255 / W) << 8) | 0x40;
        image.resize(IMAGE * IMAGE);
        for (int y = 0; y < IMAGE; ++y)
            for (int x = 0; x < IMAGE; ++x) {
                // Opaque centre fading out to the edges.
                const double d = std::hypot(x - 47.5, y - 47.5) / 48.0;
                // The distance d is measured in units of 48 pixels from the centre. Below 0.7 the
                // pixel is opaque, from 1 on it is clear, and between them alpha falls linearly: d
                // = 0.85 gives 255 * 0.15 / 0.3, cut to 127.
                const int a = d >= 1 ? 0 : d < 0.7 ? 255 : static_cast<int>(255 * (1 - d) / 0.3);
                // The colour stays at full strength even where alpha is 0, as straight alpha
                // allows; RawScene has to premultiply it before pixman may blend it.
                image[static_cast<size_t>(y) * IMAGE + x] = (static_cast<uint32_t>(a) << 24) | 0x3080E0u;
            }
        track.assign(TRACK_W * TRACK_H, 0x80202020u);
        trackFill.assign(TRACK_W * TRACK_H, 0xE000C0FFu);
        // Clears the first and last pixel row over the whole width; the 38 rows between keep their
        // even alpha.
        for (int x = 0; x < TRACK_W; ++x) {  // rounded ends fade out
            track[x] = trackFill[x] = 0;
            track[(TRACK_H - 1) * TRACK_W + x] = trackFill[(TRACK_H - 1) * TRACK_W + x] = 0;
        }
    }
};

const Assets& assets()
{
    // Built on the first call and kept until exit. The benchmarks call this before their timed
    // loops, so building the pixels is not measured.
    static Assets a;
    return a;
}

// Hands Construct a copy of px, so the shared assets stay unchanged for the other scene.
std::unique_ptr<Bitmap> bitmap(int w, int h, const std::vector<uint32_t>& px)
{
    auto b = std::make_unique<Bitmap>();
    b->Construct(w, h, std::vector<uint32_t>(px));
    return b;
}

void BM_FrameMemcpy(benchmark::State& state)
{
    // Both buffers are filled before the loop, so the timed part is purely the copy of 480 * 800 *
    // 4 = 1,536,000 bytes.
    std::vector<uint32_t> src(assets().background), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        // Nothing reads dst, so without these two calls the compiler could drop the copy.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy);

// Bitmaps, painter, font and strings are prepared before the loop. Any change to what is drawn, or
// to its order, must also be made in RawScene::draw(), or the ratio of the two no longer compares
// equal work.
void BM_SceneCanvas(benchmark::State& state)
{
    const Assets& a = assets();
    auto bg = bitmap(W, H, a.background);
    auto img = bitmap(IMAGE, IMAGE, a.image);
    auto track = bitmap(TRACK_W, TRACK_H, a.track);
    auto fill = bitmap(TRACK_W, TRACK_H, a.trackFill);
    bPainter p(nullptr, W, H);
    bFont font(24, false, false);
    const Osp::Base::String lines[5] = {LINES[0], LINES[1], LINES[2], LINES[3], LINES[4]};
    for (auto _ : state) {
        // Covers the whole frame, so the blending that follows starts from the same pixels in
        // every iteration.
        p.drawPixmap(0, 0, bg.get(), false);
        // Four columns by five lines: i = 19 lands at x = 12 + 3 * 116 = 360, y = 8 + 4 * 100 =
        // 408.
        for (int i = 0; i < 20; ++i) p.drawPixmap(12 + (i % 4) * 116, 8 + (i / 4) * 100, img.get(), true);
        for (int s = 0; s < 2; ++s) {
            p.drawPixmap(40, 520 + s * 60, track.get(), true);
            // Only the left part of the fill is drawn over its track: 130 pixels wide on the
            // first, 280 on the second.
            p.drawPixmapEx(40, 520 + s * 60, fill.get(), 0, 0, 130 + s * 150, TRACK_H);
        }
        // Ten fills on five places, so each place is blended twice, once dark and once light: r =
        // 0 and r = 5 both land on y 640.
        for (int r = 0; r < 10; ++r)
            p.fillRect(10, 640 + (r % 5) * 32, ROW_W, ROW_H, r % 2 ? 0x40FFFFFFu : 0x30000000u);
        p.setFont(font);
        p.setColor(0xFFFFFFFFu);
        for (int t = 0; t < 5; ++t) p.drawText(20, 10 + t * 30, lines[t]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SceneCanvas);

// The same scene straight on pixman and FreeType, everything prepared up front.
struct RawScene {
    std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * H);
    // The pixman images below point into these vectors and into frame without owning the pixels,
    // so none may be resized once its image exists.
    std::vector<uint32_t> bgPx, imgPx, trackPx, fillPx;
    pixman_image_t *dest, *bg, *img, *track, *fill, *rowA, *rowB, *white;
    pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Filled by text() the first time a character occurs; the advance is in whole pixels.
    std::map<char, std::pair<unsigned, int>> glyphs;  // index, advance
    // A member so that its storage is reused from one line of text to the next.
    std::vector<pixman_glyph_t> run;
    int ascent = 0;

    // Pixman blends premultiplied colours, so each source pixel is converted first: 0x80202020
    // becomes about 0x80101010. The store must be sized before the image takes its address.
    static pixman_image_t* image(std::vector<uint32_t>& store, const std::vector<uint32_t>& src, int w, int h)
    {
        store.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) store[i] = Osp::Graphics::premultiply(src[i]);
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, store.data(), w * 4);
    }
    // Channels are 16 bits wide and v must already be premultiplied. 0x4040 for both is white at
    // alpha 0x40, matching the canvas scene's 0x40FFFFFF; 0x3030 with 0 matches 0x30000000.
    static pixman_image_t* solid(uint16_t a, uint16_t v)
    {
        pixman_color_t c{v, v, v, a};
        return pixman_image_create_solid_fill(&c);
    }

    RawScene()
    {
        const Assets& a = assets();
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, frame.data(), W * 4);
        bgPx = a.background;
        // The x8 format tells pixman to ignore alpha, so the background counts as opaque.
        bg = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, bgPx.data(), W * 4);
        img = image(imgPx, a.image, IMAGE, IMAGE);
        track = image(trackPx, a.track, TRACK_W, TRACK_H);
        fill = image(fillPx, a.trackFill, TRACK_W, TRACK_H);
        rowA = solid(0x4040, 0x4040);
        rowB = solid(0x3030, 0);
        white = solid(0xFFFF, 0xFFFF);

        FcInit();
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
        // Fontconfig expects both substitutions to be applied to the pattern before it is matched.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* m = FcFontMatch(nullptr, pat, &res);
        // The string belongs to the matched pattern, so the face has to be opened before m is
        // destroyed. With no file, face stays null and text() draws nothing.
        FcChar8* file = nullptr;
        if (m) FcPatternGetString(m, FC_FILE, 0, &file);
        FT_Init_FreeType(&lib);
        if (file && FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face) == 0) {
            FT_Set_Pixel_Sizes(face, 0, 24);
            // FreeType metrics are in 64ths of a pixel; adding 63 rounds up, so 1427 (about 22.3
            // pixels) gives 23.
            ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        }
        if (m) FcPatternDestroy(m);
        FcPatternDestroy(pat);
    }

    void text(int x, int y, const char* s)
    {
        if (!face) return;
        // Pixman accepts new glyphs only while the cache is frozen, and freezing also keeps those
        // collected in run from being evicted before they are composited.
        pixman_glyph_cache_freeze(cache);
        run.clear();
        int pen = x;
        for (const char* c = s; *c; ++c) {
            auto it = glyphs.find(*c);
            if (it == glyphs.end()) {
                const unsigned index = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
                FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
                // Rounds the advance to the nearest pixel: 864 / 64 = 13.5 becomes 14.
                it = glyphs.emplace(*c, std::make_pair(index, static_cast<int>((face->glyph->advance.x + 32) >> 6)))
                         .first;
            }
            // The added 1 gives glyph index 0, the font's missing glyph, a non-null key.
            void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(it->second.first) + 1);
            const void* g = pixman_glyph_cache_lookup(cache, face, key);
            if (!g) {
                FT_Load_Glyph(face, it->second.first, FT_LOAD_DEFAULT);
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
                const FT_Bitmap& bm = face->glyph->bitmap;
                // A blank such as a space has no bitmap: g stays null and nothing joins the run,
                // but the pen still moves on.
                if (bm.width && bm.rows) {
                    // Pixman needs a stride that is a multiple of 4 bytes, so a 13-pixel glyph
                    // gets 16. FreeType's pitch can differ, hence the copy row by row.
                    const int stride = (static_cast<int>(bm.width) + 3) & ~3;
                    std::vector<uint8_t> buf(static_cast<size_t>(stride) * bm.rows);
                    for (unsigned r = 0; r < bm.rows; ++r)
                        std::memcpy(&buf[r * stride], bm.buffer + r * bm.pitch, bm.width);
                    pixman_image_t* gi = pixman_image_create_bits(PIXMAN_a8, bm.width, bm.rows,
                                                                  reinterpret_cast<uint32_t*>(buf.data()), stride);
                    // Pixman subtracts this origin from the glyph's position, which explains the
                    // negated left bearing. The cache keeps its own copy, so gi and buf can go
                    // right after.
                    g = pixman_glyph_cache_insert(cache, face, key, -face->glyph->bitmap_left, face->glyph->bitmap_top,
                                                  gi);
                    pixman_image_unref(gi);
                }
            }
            // y is the top of the line, while glyphs are placed from the baseline, so the ascent
            // is added.
            if (g) run.push_back(pixman_glyph_t{pen, y + ascent, g});
            pen += it->second.second;
        }
        pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, white, dest, 0, 0, 0, 0, cache, static_cast<int>(run.size()),
                                        run.data());
        pixman_glyph_cache_thaw(cache);
    }

    // Repeats the steps of BM_SceneCanvas in the same order and at the same coordinates. SRC
    // overwrites the last frame; everything after it blends with OVER.
    void draw()
    {
        pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dest, 0, 0, 0, 0, 0, 0, W, H);
        for (int i = 0; i < 20; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, img, nullptr, dest, 0, 0, 0, 0, 12 + (i % 4) * 116,
                                     8 + (i / 4) * 100, IMAGE, IMAGE);
        for (int s = 0; s < 2; ++s) {
            pixman_image_composite32(PIXMAN_OP_OVER, track, nullptr, dest, 0, 0, 0, 0, 40, 520 + s * 60, TRACK_W,
                                     TRACK_H);
            pixman_image_composite32(PIXMAN_OP_OVER, fill, nullptr, dest, 0, 0, 0, 0, 40, 520 + s * 60, 130 + s * 150,
                                     TRACK_H);
        }
        for (int r = 0; r < 10; ++r)
            pixman_image_composite32(PIXMAN_OP_OVER, r % 2 ? rowA : rowB, nullptr, dest, 0, 0, 0, 0, 10,
                                     640 + (r % 5) * 32, ROW_W, ROW_H);
        for (int t = 0; t < 5; ++t) text(20, 10 + t * 30, LINES[t]);
    }
};

void BM_SceneRawPixman(benchmark::State& state)
{
    static RawScene* scene = new RawScene;  // kept: its glyph cache stays warm
    for (auto _ : state) {
        scene->draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SceneRawPixman);

// The text alone, both ways: five lines on the frame.
void BM_TextCanvas(benchmark::State& state)
{
    // Font and colour are set once, outside the loop, so drawText alone is timed. The frame isn't
    // cleared between iterations; the lines are drawn over themselves.
    bPainter p(nullptr, W, H);
    bFont font(24, false, false);
    const Osp::Base::String lines[5] = {LINES[0], LINES[1], LINES[2], LINES[3], LINES[4]};
    p.setFont(font);
    p.setColor(0xFFFFFFFFu);
    for (auto _ : state) {
        for (int t = 0; t < 5; ++t) p.drawText(20, 10 + t * 30, lines[t]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextCanvas);

// The same five lines in Hebrew and Arabic: reordered and shaped on every draw.
void BM_TextCanvasRightToLeft(benchmark::State& state)
{
    bPainter p(nullptr, W, H);
    bFont font(24, false, false);
    // Some lines mix right-to-left words with digits or Latin text, so runs of both directions
    // occur within one line. Decoding the UTF-8 stays outside the timing.
    const Osp::Base::String lines[5] = {
        Osp::Base::String::FromUtf8("עומר אדם - שיר אהבה"), Osp::Base::String::FromUtf8("0:42 / 3:57 فيروز"),
        Osp::Base::String::FromUtf8("עוצמה 72 %"), Osp::Base::String::FromUtf8("زهرة المدائن"),
        Osp::Base::String::FromUtf8("הבא: Another Artist")};
    p.setFont(font);
    p.setColor(0xFFFFFFFFu);
    for (auto _ : state) {
        for (int t = 0; t < 5; ++t) p.drawText(20, 10 + t * 30, lines[t]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextCanvasRightToLeft);

void BM_TextRawPixman(benchmark::State& state)
{
    // A scene of its own, separate from the one in BM_SceneRawPixman. Being static, it survives
    // the repeated calls the library makes to settle on an iteration count.
    static RawScene* scene = new RawScene;
    for (auto _ : state) {
        for (int t = 0; t < 5; ++t) scene->text(20, 10 + t * 30, LINES[t]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextRawPixman);

// Keeps each benchmark's time per iteration for the ratios printed at the end:
// the median when the run is repeated (--benchmark_repetitions), which a busy
// machine needs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Repeated runs also report a mean and a deviation; of the aggregates only the median
            // is kept.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            // Once a median is stored, a plain run of the same benchmark may not replace it.
            // Without one, the latest run wins.
            if (!median && m_medians.count(r.run_name.function_name)) continue;
            if (median) m_medians.insert(r.run_name.function_name);
            // Times arrive in the benchmark's own unit and are stored in nanoseconds: 2.5
            // microseconds becomes 2500.
            ns[r.run_name.function_name] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond   ? 1e3
                                                                      : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                                                               : 1.0);
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }

private:
    // Names of the benchmarks whose entry in ns is already a median.
    std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looking up a benchmark that did not run, for instance one filtered out on the command line,
    // inserts 0. The checks for > 0 then skip the ratios instead of dividing by it.
    const double copy = reporter.ns["BM_FrameMemcpy"], ours = reporter.ns["BM_SceneCanvas"],
                 raw = reporter.ns["BM_SceneRawPixman"];
    if (copy > 0 && ours > 0 && raw > 0) {
        std::printf("\nscene through our canvas / frame memcpy: %.2f\n", ours / copy);
        std::printf("scene through our canvas / raw pixman+FreeType: %.2f (target <= 1.0)\n", ours / raw);
        std::printf("raw pixman+FreeType / frame memcpy: %.2f\n", raw / copy);
        // The text ratios are reached only when all three scene benchmarks have results as well.
        const double text = reporter.ns["BM_TextCanvas"], rawText = reporter.ns["BM_TextRawPixman"];
        if (text > 0 && rawText > 0) std::printf("text alone, our canvas / raw pixman glyphs: %.2f\n", text / rawText);
        const double rtl = reporter.ns["BM_TextCanvasRightToLeft"];
        if (text > 0 && rtl > 0) std::printf("right-to-left lines / left-to-right lines: %.2f\n", rtl / text);
    }
    benchmark::Shutdown();
    return 0;
}
