// Platform fonts (fixed test metrics, FreeType faces, file fonts) and bFont:
// its style word, the platform-version rule and the lazy platform font.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "graphics/bFont.h"
#include "platform/device/DeviceProfile.h"
#include "platform/graphics/Font.h"
#include "tests/support/DeviceTest.h"

using namespace Osp::Graphics;
using Osp::Base::E_SUCCESS;
using Osp::Base::String;

namespace {

// Not every machine has this file, so the tests that load it check first and skip if it can't be
// opened.
const char* const BOLD_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Tries to open the file for reading, so one that exists but can't be read also counts as absent.
bool fileExists(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Measures the whole text. EXPECT is used because a gtest ASSERT can't stand in a function that
// returns a value; on failure the test is marked failed and d is still returned.
Dimension extent(Font& f, const char16_t* text)
{
    Dimension d;
    EXPECT_EQ(f.GetTextExtent(String(text), String(text).GetLength(), d), E_SUCCESS);
    return d;
}

TEST(FontMetrics, TestFontIsExact)
{
    // The switch is static, so it is on only around Construct. The extents below are measured with
    // it off, which shows that a font keeps the metrics it was constructed with.
    Font::UseTestMetrics(true);
    Font f;
    ASSERT_EQ(f.Construct(FONT_STYLE_BOLD, 21), E_SUCCESS);
    Font::UseTestMetrics(false);
    EXPECT_EQ(extent(f, u"abc"), Dimension(30, 21));
    EXPECT_EQ(extent(f, u""), Dimension(0, 21));
    EXPECT_EQ(f.GetMaxHeight(), 26);
    Dimension d;
    f.GetTextExtent(String(u"abc"), 2, d);
    EXPECT_EQ(d.width, 20);
    f.GetTextExtent(String(u"abc"), 99, d);
    EXPECT_EQ(d.width, 30) << "length is cut to the text";
    // The caller owns the clone. The switch is off by now, so the clone can only get the test
    // metrics from f.
    std::unique_ptr<Font> copy(f.CloneN());
    EXPECT_EQ(extent(*copy, u"abc"), Dimension(30, 21)) << "a copy keeps the test metrics";
}

TEST(FontMetrics, FreeTypeFaceAndStyles)
{
    Font plain, bold, again;
    ASSERT_EQ(plain.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    ASSERT_EQ(bold.Construct(FONT_STYLE_BOLD, 24), E_SUCCESS);
    ASSERT_EQ(again.Construct(FONT_STYLE_PLAIN, 24), E_SUCCESS);
    const Dimension p = extent(plain, u"Remote control");
    EXPECT_GT(p.width, 100);
    EXPECT_GE(p.height, 24);
    EXPECT_GE(plain.GetMaxHeight(), p.height);
    EXPECT_EQ(extent(plain, u""), Dimension(0, p.height)) << "height does not depend on the text";
    EXPECT_GT(extent(bold, u"Remote control").width, p.width);
    EXPECT_EQ(extent(again, u"Remote control"), p);
    // Widths add up: this pair gets no kerning.
    EXPECT_EQ(extent(plain, u"ab").width, extent(plain, u"a").width + extent(plain, u"b").width);
    // Size 0 is refused even on a font that was already constructed; the next check covers a fresh
    // one.
    EXPECT_NE(plain.Construct(FONT_STYLE_PLAIN, 0), E_SUCCESS);
    Font none;
    EXPECT_NE(none.Construct(FONT_STYLE_PLAIN, 0), E_SUCCESS);
    Dimension d;
    EXPECT_NE(none.GetTextExtent(String(u"a"), 1, d), E_SUCCESS);
}

TEST(FontMetrics, FileFontAndFallback)
{
    Font bold, missing, plain;
    ASSERT_EQ(bold.Construct(FONT_STYLE_BOLD, 20), E_SUCCESS);
    ASSERT_EQ(plain.Construct(FONT_STYLE_PLAIN, 20), E_SUCCESS);
    // Construct reports success for a missing file, so only the measured extent reveals the
    // fallback.
    EXPECT_EQ(missing.Construct(String("/no/such/font.ttf"), FONT_STYLE_PLAIN, 20), E_SUCCESS);
    EXPECT_EQ(extent(missing, u"Volume"), extent(plain, u"Volume")) << "falls back to the default face";
    if (!fileExists(BOLD_FILE)) GTEST_SKIP() << "no DejaVu Sans Bold file here";
    Font file;
    // The style asked for is plain, so a match with the bold extent must come from the file's
    // face.
    ASSERT_EQ(file.Construct(String(BOLD_FILE), FONT_STYLE_PLAIN, 20), E_SUCCESS);
    EXPECT_EQ(extent(file, u"Volume"), extent(bold, u"Volume")) << "the file's own face is used";
}

TEST(bFontStyle, StyleWord)
{
    struct Case {
        bool bold, italic;
        int word;
    };
    // The word is 1, plus 2 for bold, plus 4 for italic: both together give 7.
    for (Case c : {Case{false, false, 1}, Case{true, false, 3}, Case{false, true, 5}, Case{true, true, 7}}) {
        bFont f(12, c.bold, c.italic);
        EXPECT_EQ(f.styleWord(), c.word) << c.bold << c.italic;
        ASSERT_NE(f.font(), nullptr);
        EXPECT_EQ(f.font()->GetStyle(), c.word);
    }
}

TEST(bFontVersion, FontFileOnlyAfter101)
{
    struct Case {
        const char* version;
        bool useFile;
    };
    // A fourth part or a trailing letter does not lift 1.0.1 over the limit, and text without a
    // leading number is refused. A number too large for 32 bits still counts as above it.
    const Case cases[] = {{"1.0.1", false},     {"1.0", false},
                          {"1", false},         {"", false},
                          {"1.0.0", false},     {"0.9.9", true} /* any minor above 0 */,
                          {"1.0.1.5", false},   {"1.0.1b7", false},
                          {"v2.0", false},      {"1.0.2", true},
                          {"1.1", true},        {"2.0", true},
                          {"1.0.10", true},     {"1..2", true},
                          {"2.0.0 beta", true}, {"99999999999999", true}};
    for (const Case& c : cases) EXPECT_EQ(bFont::versionAllowsFontFile(String(c.version)), c.useFile) << c.version;
}

class bFontLifecycle : public zimtest::DeviceTest {};

TEST_F(bFontLifecycle, LazyFontAndFileRule)
{
    bFont f(20, false, false);
    // The constructor makes no platform font; the first one is seen through font() below.
    EXPECT_EQ(f.m_font, nullptr);
    EXPECT_TRUE(f.check());
    Font* first = f.font();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.font(), first) << "made once";
    EXPECT_EQ(first->GetSize(), 20);
    // Drops the platform font but keeps the settings, so font() can build another. The pointer in
    // first is not used after this.
    f.done();
    EXPECT_EQ(f.m_font, nullptr);
    ASSERT_NE(f.font(), nullptr);
    // A platform font exists again here, so init must drop it; otherwise font() would keep
    // returning the one of size 20.
    f.init(String(""), 14, true, false);
    EXPECT_EQ(f.m_font, nullptr);
    EXPECT_EQ(f.font()->GetSize(), 14);
    EXPECT_EQ(f.font()->GetStyle(), 3);

    if (!fileExists(BOLD_FILE)) GTEST_SKIP() << "no DejaVu Sans Bold file here";
    Font bold;
    bold.Construct(FONT_STYLE_BOLD, 20);
    Font plain;
    plain.Construct(FONT_STYLE_PLAIN, 20);
    Dimension boldExtent, plainExtent;
    bold.GetTextExtent(String("Volume"), 6, boldExtent);
    plain.GetTextExtent(String("Volume"), 6, plainExtent);

    // A reference into the device profile, so assigning to it in the loop changes the version that
    // the rule reads. It is set before each bFont is made.
    std::string& version = Osp::Device::profile().platformVersion;
    struct Case {
        const char* version;
        const char* name;
        bool fromFile;
    };
    // The file's face is expected only when the version allows it and the file exists; either
    // condition failing gives the plain extent.
    const Case cases[] = {{"2.0", BOLD_FILE, true}, {"1.0.1", BOLD_FILE, false}, {"2.0", "/no/such.ttf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.name);
        version = c.version;
        // Bold is false here, so the style can't produce the bold extent.
        bFont file(String(c.name), 20, false, false);
        Dimension d;
        file.font()->GetTextExtent(String("Volume"), 6, d);
        EXPECT_EQ(d, c.fromFile ? boldExtent : plainExtent);
    }
}

}  // namespace
