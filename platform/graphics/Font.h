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

    result Construct(int style, int size);                                   // default face
    result Construct(const Osp::Base::String& fileName, int style, int size);  // a font file
    Font* CloneN() const;  // a new font of the same face, style and size (caller owns)

    result GetTextExtent(const Osp::Base::String& text, int length, Dimension& dim) const;
    int GetMaxHeight() const;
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
