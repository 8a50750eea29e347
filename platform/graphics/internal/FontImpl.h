#pragma once
// What a platform font holds; shared by the font and the canvas that draws it.

#include "platform/graphics/Font.h"
#include "platform/graphics/internal/FontFace.h"

namespace Osp { namespace Graphics {

struct Font::Impl {
    int style = FONT_STYLE_PLAIN;
    int size = 0;
    bool testMetrics = false;  // fixed metrics, glyphs drawn as boxes
    FontFace* face = nullptr;  // shared, never owned; null with test metrics

    // Fixed metrics, also the fallback when no face could be found at all.
    bool fixed() const { return testMetrics || !face; }
    int advanceFixed() const { return size / 2; }
    int textHeight() const { return fixed() ? size : face->ascent() + face->descent(); }
    int maxHeight() const { return fixed() ? size + size / 4 : face->lineHeight(); }
};

}}  // namespace Osp::Graphics
