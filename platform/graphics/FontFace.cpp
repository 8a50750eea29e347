/*
 * Opens font files through FreeType and turns characters into advances and 8-bit coverage, keeping
 * each result so that it is worked out once. A process-wide registry owns one FontFace per file,
 * face index, style and size, and hands out plain pointers to it. Text goes from code point to
 * Glyph, then either to Coverage, which can be merged into whole lines, or to an entry in pixman's
 * glyph cache. Every load and render of a face overwrites its single FreeType glyph slot, so
 * results are copied out before the next glyph is touched.
 */
#include "platform/graphics/internal/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace Osp { namespace Graphics {

namespace {

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

struct Registry {
    std::map<std::string, std::unique_ptr<FontFace>> faces;  // null entries: could not open
    std::map<int, std::pair<std::string, int>> defaults;     // style -> file, face index
};

Registry& registry()
{
    static Registry* r = new Registry;  // lives as long as the process: faces are shared
    return *r;
}

bool findDefault(int style, std::string& file, int& index)
{
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit(FcFini);  // fontconfig keeps its configuration until told to let go
        return true;
    }();
    if (!ready) return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & 2) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & 4) ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    // Both substitutions must run before the match: they apply the configured rules and fill in
    // what the pattern leaves open. The match is the closest installed font, so another family can
    // come back when the named one is absent.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    bool ok = false;
    if (match) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) {
            // The string belongs to the match pattern, so it is copied before that pattern is
            // destroyed.
            file = reinterpret_cast<const char*>(f);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            ok = true;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return ok;
}

// Rounds FreeType's 1/64 pixel units up to whole pixels: 64 gives 1, while 65 gives (65 + 63) >> 6
// = 2.
int ceil26_6(long v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

FontFace* FontFace::defaultFace(int style, int pixelSize)
{
    // Keeps only the bold (2) and italic (4) bits, so plain (1) and no style at all share one
    // entry.
    style &= 6;
    Registry& r = registry();
    auto it = r.defaults.find(style);
    if (it == r.defaults.end()) {
        std::string file;
        int index = 0;
        // A failed search is stored as an empty name, so fontconfig is asked once per style, even
        // when it finds nothing.
        if (!findDefault(style, file, index)) file.clear();
        it = r.defaults.emplace(style, std::make_pair(file, index)).first;
    }
    if (it->second.first.empty()) return nullptr;
    return open(it->second.first, it->second.second, style, pixelSize);
}

FontFace* FontFace::fromFile(const std::string& path, int style, int pixelSize)
{
    return open(path, 0, style & 6, pixelSize);
}

FontFace* FontFace::open(const std::string& path, int faceIndex, int style, int pixelSize)
{
    if (pixelSize <= 0 || path.empty() || !library()) return nullptr;
    // The separators keep neighbouring numbers apart: style 2 at size 16 must not give the same
    // key as style 21 at size 6.
    std::string key =
        path + '\n' + std::to_string(faceIndex) + '\n' + std::to_string(style) + '\n' + std::to_string(pixelSize);
    Registry& r = registry();
    auto it = r.faces.find(key);
    // This may be a null entry: a file that failed to open is not tried again for the same key.
    if (it != r.faces.end()) return it->second.get();

    std::unique_ptr<FontFace> f(new FontFace);
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library(), path.c_str(), faceIndex, &face) == 0;
    if (ok && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) ok = false;
    if (!ok) {
        // The face has not been handed to the FontFace yet, so it must be released here when only
        // setting the size failed.
        if (face) FT_Done_Face(face);
        f.reset();
    } else {
        f->m_face = face;
        // A file without the asked-for style gets it made up from the outlines.
        f->m_synthBold = (style & 2) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
        f->m_synthItalic = (style & 4) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
        const FT_Size_Metrics& m = face->size->metrics;
        f->m_ascent = ceil26_6(m.ascender);
        // FreeType gives the descender as negative below the baseline, so it is negated to make a
        // positive height.
        f->m_descent = ceil26_6(-m.descender);
        f->m_lineHeight = ceil26_6(m.height);
        // Lines set one below the other must not overlap, so the line height is at least ascent
        // plus descent: 15 and 4 with a height of 18 give 19.
        if (f->m_lineHeight < f->m_ascent + f->m_descent) f->m_lineHeight = f->m_ascent + f->m_descent;
    }
    FontFace* out = f.get();
    r.faces.emplace(std::move(key), std::move(f));
    return out;
}

FontFace::~FontFace()
{
    if (m_face) FT_Done_Face(m_face);
}

// One cache serves all faces; entries are told apart by the face's address, which stays valid as
// registry faces are never removed.
pixman_glyph_cache_t* FontFace::glyphCache()
{
    static pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
    return cache;
}

// Both measuring and rendering load through here, so the made-up styles affect them alike;
// emboldening also widens the advance.
bool FontFace::loadGlyph(uint32_t index)
{
    FT_Face face = m_face;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    if (m_synthItalic) FT_GlyphSlot_Oblique(face->glyph);
    if (m_synthBold) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

const FontFace::Glyph& FontFace::glyph(char32_t cp)
{
    Glyph* slot;
    if (cp < 128) {
        slot = &m_ascii[cp];
        if (m_asciiKnown[cp]) return *slot;
        // Marked before loading, so a glyph that fails to load keeps its initial values and is not
        // tried again.
        m_asciiKnown[cp] = true;
    } else {
        auto it = m_others.find(cp);
        if (it != m_others.end()) return it->second;
        slot = &m_others[cp];
    }
    // A character the font lacks gets index 0, the font's missing-glyph shape.
    slot->index = FT_Get_Char_Index(m_face, cp);
    if (loadGlyph(slot->index)) {
        // Rounds to the nearest pixel: 608 (9.5 pixels) gives 10, 607 gives 9.
        slot->advance = static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
        FT_GlyphSlot gs = m_face->glyph;
        slot->empty = gs->format == FT_GLYPH_FORMAT_OUTLINE ? gs->outline.n_points == 0
                                                            : (gs->bitmap.width == 0 || gs->bitmap.rows == 0);
    }
    return *slot;
}

// Leaves the picture in the glyph slot, where it lasts until the next load. Only 8-bit grey is
// accepted, because the callers copy one byte per pixel.
bool FontFace::renderGlyph(uint32_t index)
{
    if (!loadGlyph(index) || FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = m_face->glyph->bitmap;
    return bm.width != 0 && bm.rows != 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY;
}

// Null means there is nothing to draw. A failed render is stored with no width, so it too is
// remembered. mergeLine holds these pointers while adding further glyphs, so the container must
// not move its elements.
const FontFace::Coverage* FontFace::coverage(const Glyph& g)
{
    if (g.empty) return nullptr;
    auto it = m_coverage.find(g.index);
    if (it == m_coverage.end()) {
        Coverage c;
        if (renderGlyph(g.index)) {
            const FT_Bitmap& bm = m_face->glyph->bitmap;
            c.left = m_face->glyph->bitmap_left;
            c.top = m_face->glyph->bitmap_top;
            c.width = static_cast<int>(bm.width);
            c.height = static_cast<int>(bm.rows);
            c.bytes.resize(static_cast<size_t>(c.width) * c.height);
            for (int y = 0; y < c.height; ++y) {
                // FreeType's rows may be padded, so they are copied one by one into rows exactly
                // width bytes long.
                const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                std::copy(src, src + c.width, c.bytes.data() + static_cast<size_t>(y) * c.width);
            }
        }
        it = m_coverage.emplace(g.index, std::move(c)).first;
    }
    return it->second.width > 0 ? &it->second : nullptr;
}

// Null stands both for a line without ink and for one whose glyphs overlap. A full cache is
// emptied as a whole, so a returned pointer is good only until the next call.
const FontFace::Coverage* FontFace::lineCoverage(const char16_t* s, int n)
{
    std::u16string text(s, static_cast<size_t>(n));
    auto it = m_lines.find(text);
    if (it == m_lines.end()) {
        if (m_lines.size() >= MAX_LINES) m_lines.clear();
        it = m_lines.emplace(std::move(text), mergeLine(s, n)).first;
    }
    return it->second.width > 0 ? &it->second : nullptr;
}

FontFace::Coverage FontFace::mergeLine(const char16_t* s, int n)
{
    // The box of every glyph box, relative to the pen's start and the baseline.
    struct Placed {
        const Coverage* cov;
        int x;
    };
    std::vector<Placed> placed;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0, pen = 0; i < n;) {
        const Glyph g = glyph(nextCodePoint(s, n, i));
        if (const Coverage* cov = coverage(g)) {
            // The top counts upwards from the baseline while y grows downwards. With the pen at
            // 10, left 1, top 12 and a size of 8 x 12, the box spans x 11 to 19 and y -12 to 0.
            const int gx = pen + cov->left, gy = -cov->top;
            if (placed.empty()) {
                // The first glyph sets the box outright; joining it with the zeros would wrongly
                // pull in the pen's start.
                x0 = gx, y0 = gy, x1 = gx + cov->width, y1 = gy + cov->height;
            } else {
                x0 = std::min(x0, gx), y0 = std::min(y0, gy);
                x1 = std::max(x1, gx + cov->width), y1 = std::max(y1, gy + cov->height);
            }
            placed.push_back(Placed{cov, pen});
        }
        pen += g.advance;
    }
    Coverage line;
    if (placed.empty()) return line;
    line.left = x0;
    line.top = -y0;
    line.width = x1 - x0;
    line.height = y1 - y0;
    line.bytes.assign(static_cast<size_t>(line.width) * line.height, 0);
    for (const Placed& p : placed) {
        const Coverage& c = *p.cov;
        for (int y = 0; y < c.height; ++y) {
            // Moves from baseline coordinates into the box: with y0 = -12, the first row of a
            // glyph with top 9 lands on row 0 - 9 + 12 = 3.
            uint8_t* to = line.bytes.data() + static_cast<size_t>(y - c.top - y0) * line.width + (p.x + c.left - x0);
            const uint8_t* from = c.bytes.data() + static_cast<size_t>(y) * c.width;
            for (int x = 0; x < c.width; ++x) {
                if (from[x] == 0) continue;
                // One coverage byte cannot stand for two glyphs blended one after the other, so
                // the whole line is given up.
                if (to[x] != 0) return Coverage();  // two glyphs on one pixel
                to[x] = from[x];
            }
        }
    }
    return line;
}

// Pixman inserts only while the cache is frozen, and thawing may evict entries, so the caller must
// freeze it first and use the pointer before thawing.
const void* FontFace::cachedGlyph(const Glyph& g)
{
    if (g.empty) return nullptr;
    pixman_glyph_cache_t* cache = glyphCache();
    // Adding 1 keeps glyph index 0 from becoming a null key.
    void* glyphKey = reinterpret_cast<void*>(static_cast<uintptr_t>(g.index) + 1);
    const void* found = pixman_glyph_cache_lookup(cache, this, glyphKey);
    if (found) return found;

    if (!renderGlyph(g.index)) return nullptr;
    const FT_Bitmap& bm = m_face->glyph->bitmap;
    // pixman wants rows on 4-byte boundaries; it copies the image on insert.
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // Rounds up to a multiple of 4: a width of 5 gives 8, and 8 stays 8.
    const int stride = (w + 3) & ~3;
    static std::vector<uint8_t> scratch;
    scratch.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        std::copy(src, src + w, scratch.data() + static_cast<size_t>(y) * stride);
    }
    pixman_image_t* img =
        pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(scratch.data()), stride);
    if (!img) return nullptr;
    // Pixman subtracts the origin from the drawing position, so the left bearing is negated to
    // move the picture right, while the top moves it up.
    const void* inserted =
        pixman_glyph_cache_insert(cache, this, glyphKey, -m_face->glyph->bitmap_left, m_face->glyph->bitmap_top, img);
    pixman_image_unref(img);
    return inserted;
}

}}  // namespace Osp::Graphics
