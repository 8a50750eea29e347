#pragma once
// A platform font: FreeType faces found by fontconfig (the default face is
// DejaVu Sans with its bold and oblique styles), or a fixed-metrics test font
// that makes layout exact in tests.

#include <memory>

#include "platform/base/Object.h"
#include "platform/base/String.h"
#include "platform/graphics/Types.h"

namespace Osp { namespace Graphics {

enum FontStyle { FONT_STYLE_PLAIN = 0x1, FONT_STYLE_BOLD = 0x2, FONT_STYLE_ITALIC = 0x4 };

class Font : public Osp::Base::Object {
public:
    Font();
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    result Construct(int style, int size);  // default face
    // A font file (device or host path); when it cannot be opened the font
    // quietly uses the default face, so the result is still E_SUCCESS.
    // Styles the file lacks are made up (emboldened, slanted).
    result Construct(const Osp::Base::String& fileName, int style, int size);
    Font* CloneN() const;  // a new font of the same face, style and size (caller owns)

    // Width: the sum of the glyph advances of the first length characters.
    // Height: the face's ascent plus descent (the line without its gap), the
    // same for every text; with test metrics the pixel size.
    result GetTextExtent(const Osp::Base::String& text, int length, Dimension& dim) const;
    int GetMaxHeight() const;  // line height: ascent + descent + line gap
    int GetSize() const;
    int GetStyle() const;

    // Tests: every font constructed from now on uses fixed metrics (each glyph
    // 'size/2' wide, text height = size, max height = size + size/4) and draws
    // each glyph as a filled box. Off by default.
    static void UseTestMetrics(bool on);

    struct Impl;
    Impl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

}}  // namespace Osp::Graphics
