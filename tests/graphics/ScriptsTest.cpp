// Titles in every script a music library holds, drawn with the real faces:
// each character comes from the default face or a fallback face that has it,
// never the missing-glyph box. The drawn table is kept as a picture in the
// build folder (test-artefacts/scripts.png) for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/internal/FontImpl.h"
#include "tests/support/frames/FrameCheck.h"

using namespace Osp::Graphics;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;

namespace {

struct Title {
    const char* script;
    const char* utf8;
};

const Title TITLES[] = {
    {"Latin with diacritics", "Björk – Jóga (Ærø, Łódź, Çà)"},
    {"Greek", "Μίκης Θεοδωράκης – Ζορμπάς"},
    {"Cyrillic", "Пётр Чайковский – Щелкунчик"},
    {"Hebrew", "עומר אדם – שיר אהבה"},
    {"Arabic", "فيروز – زهرة المدائن"},
    {"Japanese", "坂本龍一 – 戦場のメリークリスマス"},
    {"Chinese", "王菲 – 红豆"},
    {"Korean", "아이유 – 좋은 날"},
    {"Emoji", "Party ♫ 🎵🎸🔥"},
};

TEST(Scripts, EveryCharacterOfTheTableHasAGlyph)
{
    Font::UseTestMetrics(false);
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    FontFace* face = font.GetImpl()->face;
    if (!face) GTEST_SKIP() << "no font face installed (fontconfig found none)";

    const int width = 760, rowHeight = 36;
    const int height = rowHeight * static_cast<int>(std::size(TITLES));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    Canvas canvas;
    ASSERT_EQ(canvas.ConstructView(pixels.data(), width, height, width), E_SUCCESS);
    canvas.SetBackgroundColor(Color(0xFFFFFFFF));
    canvas.Clear();
    canvas.SetForegroundColor(Color(0xFF000000));
    canvas.SetFont(font);

    int y = 0;
    for (const Title& t : TITLES) {
        const String text = String::FromUtf8(t.utf8);
        const char16_t* s = text.GetPointer();
        for (int i = 0, n = text.GetLength(); i < n;) {
            const char32_t cp = nextCodePoint(s, n, i);
            // Index 0 is the face's missing-glyph box.
            EXPECT_NE(face->glyph(cp).index, 0u)
                << t.script << ": U+" << std::hex << static_cast<uint32_t>(cp) << " has no glyph in any face";
        }
        EXPECT_EQ(canvas.DrawText(Point(4, y + 4), text), E_SUCCESS) << t.script;
        y += rowHeight;
    }

    // Every row got ink: the glyphs were drawn, not only found.
    for (size_t row = 0; row < std::size(TITLES); ++row) {
        size_t dark = 0;
        for (int yy = static_cast<int>(row) * rowHeight; yy < static_cast<int>(row + 1) * rowHeight; ++yy)
            for (int x = 0; x < width; ++x)
                if ((pixels[static_cast<size_t>(yy) * width + x] & 0xFF) < 0x80) ++dark;
        EXPECT_GT(dark, 50u) << TITLES[row].script;
    }

    EXPECT_TRUE(zimtest::keepArtefact("scripts.png", zimtest::Frame{width, height, pixels}));
}

// A fallback glyph is measured with its own advance, as it is drawn.
TEST(Scripts, FallbackGlyphsHaveWidth)
{
    Font::UseTestMetrics(false);
    Font font;
    ASSERT_EQ(font.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    if (!font.GetImpl()->face) GTEST_SKIP() << "no font face installed (fontconfig found none)";
    Dimension d;
    const String cjk = String::FromUtf8("王菲");
    ASSERT_EQ(font.GetTextExtent(cjk, cjk.GetLength(), d), E_SUCCESS);
    EXPECT_GE(d.width, 2 * 16);
}

}  // namespace
