#pragma once
// Process-wide FreeType faces, one per file, face index, pixel size and style,
// with their glyph metrics and rendered glyphs (kept in pixman's glyph cache).
// Faces live until the process ends. Used on the event thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
typedef struct pixman_glyph_cache_t pixman_glyph_cache_t;

namespace Osp { namespace Graphics {

class FontFace {
public:
    struct Glyph {
        uint32_t index = 0;  // FreeType glyph index
        int advance = 0;     // pixels
        bool empty = true;   // nothing to draw (space, missing bitmap)
        // The face whose glyph index this is: this face, or the fallback face
        // that has the character when this one lacks it.
        FontFace* face = nullptr;
    };

    // The default face in the given style (bits 2 bold, 4 italic), found by
    // fontconfig; null when no face can be found or opened.
    static FontFace* defaultFace(int style, int pixelSize);
    // The face of a font file (a host path); null when it cannot be opened.
    static FontFace* fromFile(const std::string& path, int style, int pixelSize);
    static pixman_glyph_cache_t* glyphCache();

    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int lineHeight() const { return m_lineHeight; }
    // The glyph of a character; one this face lacks comes from the first
    // fallback face fontconfig lists for this face's style that has it.
    const Glyph& glyph(char32_t codePoint);
    // The pixman glyph for a glyph of this face, rendered on a cache miss; null
    // when it has nothing to draw. Call between pixman_glyph_cache_freeze and thaw.
    const void* cachedGlyph(const Glyph& g);

    // The rendered coverage of a glyph (one byte per pixel, rows of width
    // bytes), placed at (pen + left, baseline - top); kept for the face's life.
    struct Coverage {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<uint8_t> bytes;
    };
    // Null when the glyph has nothing to draw.
    const Coverage* coverage(const Glyph& g);
    // A line's glyphs merged into one coverage, placed from the pen's start
    // as a glyph's is. Blending it once gives the pixels that blending glyph
    // after glyph gives only where no pixel is covered by two glyphs: then
    // (and for an empty line) it is null and the caller draws glyph by glyph.
    const Coverage* lineCoverage(const char16_t* s, int n);

    ~FontFace();

private:
    FontFace() = default;
    static FontFace* open(const std::string& path, int faceIndex, int style, int pixelSize);
    bool loadGlyph(uint32_t index);
    // Renders the glyph into the slot; false when it has no grey bitmap.
    bool renderGlyph(uint32_t index);
    Coverage mergeLine(const char16_t* s, int n);
    // This face's own glyph, fallback or not.
    void fillGlyph(Glyph& slot, char32_t cp);
    // The face, in this face's style and size, that draws cp where this one
    // cannot; null when no installed face has it.
    FontFace* fallbackFor(char32_t cp);

    FT_FaceRec_* m_face = nullptr;
    bool m_synthBold = false;
    bool m_synthItalic = false;
    int m_ascent = 0;
    int m_descent = 0;
    int m_lineHeight = 0;
    int m_style = 0;
    int m_pixelSize = 0;
    Glyph m_ascii[128];
    bool m_asciiKnown[128] = {};
    std::unordered_map<char32_t, Glyph> m_others;
    std::unordered_map<uint32_t, Coverage> m_coverage;  // by glyph index; empty when nothing to draw
    // Lines drawn lately, by text; width 0 where the glyphs cannot be merged.
    // Started afresh when full, so that changing texts cannot grow it.
    std::unordered_map<std::u16string, Coverage> m_lines;
    static constexpr size_t MAX_LINES = 256;
};

// Decodes one code point from UTF-16 at i, advancing i (lone surrogates pass as they are).
inline char32_t nextCodePoint(const char16_t* s, int n, int& i)
{
    char32_t c = s[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < n && s[i] >= 0xDC00 && s[i] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    }
    return c;
}

}}  // namespace Osp::Graphics
