/*
 * Finds font files through fontconfig, opens them with FreeType and hands out glyph metrics and
 * grey coverage for drawing. Opened faces sit in a process-wide registry keyed by file, index,
 * style and size, so equal requests share one FontFace. A character goes through glyph(), which
 * may borrow it from a fallback face and records that face in the Glyph; coverage() and
 * cachedGlyph() then pass the work to the recorded owner. FreeType keeps one glyph slot per face,
 * so a loaded or rendered glyph must be read before the next load on that face.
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
#include <unordered_map>
#include <vector>

namespace Osp { namespace Graphics {

namespace {

// The first attempt decides for good: if FreeType fails to start, null is kept and open() refuses
// every face.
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
    // An empty file name records a style for which no default was found, so the search is not
    // repeated.
    std::map<int, std::pair<std::string, int>> defaults;     // style -> file, face index
};

Registry& registry()
{
    static Registry* r = new Registry;  // lives as long as the process: faces are shared
    return *r;
}

bool fontconfigReady()
{
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit(FcFini);  // fontconfig keeps its configuration until told to let go
        return true;
    }();
    return ready;
}

// The pattern every face of a style is looked up with: the skin's family
// first, so fontconfig orders the other installed faces by likeness to it.
FcPattern* stylePattern(int style)
{
    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & 2) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & 4) ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    // Both substitutions must run before the pattern goes to FcFontMatch or FcFontSort, which
    // expect the configuration's rules and the defaults to be filled in. The caller destroys the
    // returned pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
}

// Every installed face fontconfig would use for a style, best first, sorted
// once per style: finding the face for a character is then a walk over
// character sets, not a new sort.
struct FallbackList {
    struct Entry {
        std::string file;
        int index = 0;
        FcCharSet* chars = nullptr;  // owned by the font set
    };
    FcFontSet* set = nullptr;
    std::vector<Entry> faces;
    std::unordered_map<char32_t, int> found;  // code point -> entry, -1 when none has it
};

constexpr size_t MAX_FOUND = 4096;

FallbackList& fallbackList(int style)
{
    static std::map<int, FallbackList>* lists = new std::map<int, FallbackList>;  // for the process's life
    auto it = lists->find(style);
    if (it != lists->end()) return it->second;
    // The entry is created before anything can fail, so a failed setup leaves an empty list that
    // later calls return without trying again. References into the map stay valid when other
    // styles are added.
    FallbackList& list = (*lists)[style];
    if (!fontconfigReady()) return list;
    // The font sets go before fontconfig itself lets go (exit handlers run last first).
    static const bool cleanup = [] {
        std::atexit([] {
            for (auto& [style, l] : *lists) {
                l.faces.clear();
                if (l.set) FcFontSetDestroy(l.set);
                l.set = nullptr;
            }
        });
        return true;
    }();
    (void)cleanup;
    FcPattern* pat = stylePattern(style);
    if (!pat) return list;
    FcResult res;
    // FcFalse keeps faces that add no new characters to those before them. The entries built below
    // borrow their character sets from this set, so it must outlive them.
    list.set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    FcPatternDestroy(pat);
    for (int i = 0; list.set && i < list.set->nfont; ++i) {
        FcPattern* font = list.set->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* chars = nullptr;
        FcBool scalable = FcFalse, colour = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
        // Glyphs are drawn as grey coverage: colour bitmaps (emoji) cannot be.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        // As with the scalable test, a face that does not state the property stays in the list.
        if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) continue;
        FallbackList::Entry e;
        e.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(font, FC_INDEX, 0, &e.index) != FcResultMatch) e.index = 0;
        e.chars = chars;
        list.faces.push_back(std::move(e));
    }
    return list;
}

// fontconfig returns its nearest match, so the file may belong to another family than the one
// asked for. The name is copied out before the match that owns it is destroyed.
bool findDefault(int style, std::string& file, int& index)
{
    if (!fontconfigReady()) return false;
    FcPattern* pat = stylePattern(style);
    if (!pat) return false;
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    bool ok = false;
    if (match) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) {
            file = reinterpret_cast<const char*>(f);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            ok = true;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return ok;
}

// FreeType's 26.6 numbers count 64ths of a pixel. Adding 63 before the shift rounds up: 64 gives
// 1, 65 gives 2.
int ceil26_6(long v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

FontFace* FontFace::defaultFace(int style, int pixelSize)
{
    // Keeps just the bold and italic bits, so style 1 (plain) and style 0 share one entry, and 3
    // is the same as 2.
    style &= 6;
    Registry& r = registry();
    auto it = r.defaults.find(style);
    if (it == r.defaults.end()) {
        std::string file;
        int index = 0;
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
    std::string key =
        path + '\n' + std::to_string(faceIndex) + '\n' + std::to_string(style) + '\n' + std::to_string(pixelSize);
    Registry& r = registry();
    auto it = r.faces.find(key);
    if (it != r.faces.end()) return it->second.get();

    std::unique_ptr<FontFace> f(new FontFace);
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library(), path.c_str(), faceIndex, &face) == 0;
    // A width of 0 tells FreeType to use the height for both directions.
    if (ok && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) ok = false;
    if (!ok) {
        if (face) FT_Done_Face(face);
        f.reset();
    } else {
        f->m_face = face;
        f->m_style = style;
        f->m_pixelSize = pixelSize;
        // A file without the asked-for style gets it made up from the outlines.
        f->m_synthBold = (style & 2) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
        f->m_synthItalic = (style & 4) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
        const FT_Size_Metrics& m = face->size->metrics;
        f->m_ascent = ceil26_6(m.ascender);
        // FreeType's descender is negative below the baseline, so it is negated before rounding to
        // round away from the baseline: -300 becomes 300, then 5 pixels.
        f->m_descent = ceil26_6(-m.descender);
        f->m_lineHeight = ceil26_6(m.height);
        // Keeps lines set at this distance from overlapping when the file states a height smaller
        // than ascent plus descent.
        if (f->m_lineHeight < f->m_ascent + f->m_descent) f->m_lineHeight = f->m_ascent + f->m_descent;
    }
    FontFace* out = f.get();
    // A failed open is stored as null under its key, so the same file is not tried again for that
    // size and style. The map owns the face; out was taken before the move and stays valid.
    r.faces.emplace(std::move(key), std::move(f));
    return out;
}

FontFace::~FontFace()
{
    if (m_face) FT_Done_Face(m_face);
}

// One cache serves all faces, which is why entries are keyed by the face pointer together with the
// glyph index.
pixman_glyph_cache_t* FontFace::glyphCache()
{
    static pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
    return cache;
}

// Measuring and rendering both load through here, so the made-up slant and weight affect the
// advance and the pixels alike.
bool FontFace::loadGlyph(uint32_t index)
{
    FT_Face face = m_face;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    if (m_synthItalic) FT_GlyphSlot_Oblique(face->glyph);
    if (m_synthBold) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

// Each character is resolved once and remembered in this face, even when another face supplies the
// glyph. A glyph that fails to load is remembered too, with its default values.
const FontFace::Glyph& FontFace::glyph(char32_t cp)
{
    Glyph* slot;
    if (cp < 128) {
        slot = &m_ascii[cp];
        if (m_asciiKnown[cp]) return *slot;
        m_asciiKnown[cp] = true;
    } else {
        auto it = m_others.find(cp);
        if (it != m_others.end()) return it->second;
        slot = &m_others[cp];
    }
    // Control characters have no glyph anywhere: no search for them.
    if (FT_Get_Char_Index(m_face, cp) == 0 && cp >= 0x20 && (cp < 0x7F || cp > 0x9F)) {
        // The other face fills this face's slot and writes itself into slot.face, which later
        // sends drawing back to it. If it turns out to lack the character, the slot is reset and
        // this face's own missing-character glyph is used.
        if (FontFace* other = fallbackFor(cp)) {
            other->fillGlyph(*slot, cp);
            if (slot->index != 0) return *slot;
            *slot = Glyph();
        }
    }
    fillGlyph(*slot, cp);
    return *slot;
}

void FontFace::fillGlyph(Glyph& slot, char32_t cp)
{
    slot.face = this;
    slot.index = FT_Get_Char_Index(m_face, cp);
    if (loadGlyph(slot.index)) {
        // Rounds to the nearest pixel, a half going up: 351 (5.48 pixels) gives 5, 352 (5.5) gives
        // 6.
        slot.advance = static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
        FT_GlyphSlot gs = m_face->glyph;
        // Marks glyphs without ink, such as a space, so the drawing paths skip them while their
        // advance still moves the pen.
        slot.empty = gs->format == FT_GLYPH_FORMAT_OUTLINE ? gs->outline.n_points == 0
                                                           : (gs->bitmap.width == 0 || gs->bitmap.rows == 0);
    }
}

// Returns the best listed face whose character set has cp, opened at this face's style and size,
// or null. The answer is remembered per style as a list position, not a face, since faces of
// different sizes share the list.
FontFace* FontFace::fallbackFor(char32_t cp)
{
    FallbackList& list = fallbackList(m_style);
    auto it = list.found.find(cp);
    if (it == list.found.end()) {
        if (list.found.size() >= MAX_FOUND) list.found.clear();  // texts that keep changing cannot grow it
        int pick = -1;
        for (size_t i = 0; i < list.faces.size() && pick < 0; ++i)
            if (FcCharSetHasChar(list.faces[i].chars, cp)) pick = static_cast<int>(i);
        it = list.found.emplace(cp, pick).first;
    }
    if (it->second < 0) return nullptr;
    const FallbackList::Entry& e = list.faces[static_cast<size_t>(it->second)];
    FontFace* other = open(e.file, e.index, m_style, m_pixelSize);
    // Returning this face would be pointless, as the caller has already found that it has no glyph
    // for cp.
    return other != this ? other : nullptr;
}

// On success the bitmap is left in the face's slot for the caller to copy at once. False also
// covers an empty bitmap and one that is not 8-bit grey, whose bytes could not be read as
// coverage.
bool FontFace::renderGlyph(uint32_t index)
{
    if (!loadGlyph(index) || FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = m_face->glyph->bitmap;
    return bm.width != 0 && bm.rows != 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY;
}

const FontFace::Coverage* FontFace::coverage(const Glyph& g)
{
    if (g.empty) return nullptr;
    if (g.face && g.face != this) return g.face->coverage(g);
    auto it = m_coverage.find(g.index);
    if (it == m_coverage.end()) {
        // A failed render is stored with width 0, so later calls return null without rendering
        // again.
        Coverage c;
        if (renderGlyph(g.index)) {
            const FT_Bitmap& bm = m_face->glyph->bitmap;
            c.left = m_face->glyph->bitmap_left;
            c.top = m_face->glyph->bitmap_top;
            c.width = static_cast<int>(bm.width);
            c.height = static_cast<int>(bm.rows);
            c.bytes.resize(static_cast<size_t>(c.width) * c.height);
            for (int y = 0; y < c.height; ++y) {
                // A FreeType row can be longer than its visible width, so rows are copied singly
                // and packed without padding.
                const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                std::copy(src, src + c.width, c.bytes.data() + static_cast<size_t>(y) * c.width);
            }
        }
        it = m_coverage.emplace(g.index, std::move(c)).first;
    }
    return it->second.width > 0 ? &it->second : nullptr;
}

// Gives a whole line as one coverage image, keyed by the text alone because the face already fixes
// style and size. Null means either no ink or glyphs that overlap, so a caller cannot take it to
// mean that there is nothing to draw.
const FontFace::Coverage* FontFace::lineCoverage(const char16_t* s, int n)
{
    std::u16string text(s, static_cast<size_t>(n));
    auto it = m_lines.find(text);
    if (it == m_lines.end()) {
        // Emptying the cache ends the life of the coverages returned earlier, so a caller must be
        // done with one before asking for another line.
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
            // top counts upwards from the baseline while y here grows downwards. With pen 10, left
            // 1, top 7 and a 5 by 9 glyph, the box spans x 11 to 16 and y -7 to 2.
            const int gx = pen + cov->left, gy = -cov->top;
            // The first box sets the edges outright; growing from zeros would always take in the
            // pen's start.
            if (placed.empty()) {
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
            // Shifts the glyph from baseline coordinates into the line's box. With y0 = -9 and top
            // 7, its first row lands on row 2.
            uint8_t* to = line.bytes.data() + static_cast<size_t>(y - c.top - y0) * line.width + (p.x + c.left - x0);
            const uint8_t* from = c.bytes.data() + static_cast<size_t>(y) * c.width;
            for (int x = 0; x < c.width; ++x) {
                if (from[x] == 0) continue;
                // One coverage byte cannot stand for two glyphs blended one after the other, so
                // the merge is given up and the empty result is what gets cached.
                if (to[x] != 0) return Coverage();  // two glyphs on one pixel
                to[x] = from[x];
            }
        }
    }
    return line;
}

// Returns pixman's handle for the glyph, rendering it on first use. pixman accepts an insert only
// while the cache is frozen, so the caller must hold a freeze around this call and the use of the
// handle.
const void* FontFace::cachedGlyph(const Glyph& g)
{
    if (g.empty) return nullptr;
    if (g.face && g.face != this) return g.face->cachedGlyph(g);
    pixman_glyph_cache_t* cache = glyphCache();
    // The added 1 keeps the key of glyph index 0 from being a null pointer.
    void* glyphKey = reinterpret_cast<void*>(static_cast<uintptr_t>(g.index) + 1);
    const void* found = pixman_glyph_cache_lookup(cache, this, glyphKey);
    if (found) return found;

    if (!renderGlyph(g.index)) return nullptr;
    const FT_Bitmap& bm = m_face->glyph->bitmap;
    // pixman wants rows on 4-byte boundaries; it copies the image on insert.
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // Rounds up to a multiple of 4: a width of 5 gives 8, a width of 8 stays 8.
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
    // pixman takes the origin as measured from the image's top left corner, so left changes sign
    // and top does not: left 1 and top 7 become (-1, 7).
    const void* inserted =
        pixman_glyph_cache_insert(cache, this, glyphKey, -m_face->glyph->bitmap_left, m_face->glyph->bitmap_top, img);
    pixman_image_unref(img);
    return inserted;
}

}}  // namespace Osp::Graphics
