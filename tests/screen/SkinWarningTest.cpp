// Skin lines that cannot be used as written: each gives one warning on stderr
// naming the file, the line and every reason, and the loader still makes what
// it can of the line; comments and good lines say nothing.

#include <string>

#include "screen/bScreen.h"
#include "screen/bScreenSkin.h"
#include "tests/screen/ScreenFixture.h"

using Osp::Base::String;

namespace {

// Loads broken and good skin lines and compares everything written on stderr with the exact text
// expected, then checks how many warnings the skin counted and how many objects the screen
// received. load() captures the output of one load, and where() builds the file and line prefix
// that each warning starts with. A broken line does not make the load fail, so each test can check
// both the complaint and what was still made.
class SkinWarningTest : public zimtest::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        skin.addID(String(u"play"), 10);
        skin.addID(String(u"volume"), 21);
        skin.addID(String(u"text_title"), 101);
        skin.addID(String(u"playlist"), 200);
        // This is the one image that exists; the other paths in the tests fail to load on purpose.
        image("classic/a.png", 20, 20, 0xFF808080u);
    }

    // Loads the skin text; returns what the load wrote on stderr.
    std::string load(const std::string& text)
    {
        writeText("skin.txt", text);
        // The capture begins after the file is written, so it holds only what the load says.
        testing::internal::CaptureStderr();
        // EXPECT rather than ASSERT, so that the capture is ended by the next line even if the
        // load fails.
        EXPECT_TRUE(skin.load(screen, hostPath("skin.txt")));
        return testing::internal::GetCapturedStderr();
    }

    std::string where(int line) const { return hostPath("skin.txt").ToUtf8() + ":" + std::to_string(line) + ": "; }

    bScreenSkin skin;
    bScreen screen;
};

TEST_F(SkinWarningTest, EachBrokenLineSaysWhereAndWhy)
{
    // Each row breaks one line in its own way. The objects column shows that a bad field still
    // leaves an object, while an unknown keyword and the background rows add none.
    const struct {
        const char* line;
        const char* reason;
        int objects;  // what the loader still made of it
    } cases[] = {
        {"buton, play, 0, 10, 10, /res/classic/a.png", "unknown keyword \"buton\"", 0},
        {"button, play, 0, ten, 10, /res/classic/a.png", "x \"ten\" is not a number", 1},
        {"button, play, 0, x1, y1, /res/classic/a.png", "x \"x1\" is not a number; y \"y1\" is not a number", 1},
        {"button, play, 0, 10", "cut short: no y", 1},
        {"button, play, 0, 10, 10, /res/classic/missing.png", "image 1 \"/res/classic/missing.png\" does not load", 1},
        {"button, play, 0, 10, 10, /res/classic/a.png, /res/classic/gone.png",
         "image 2 \"/res/classic/gone.png\" does not load", 1},
        {"button, nosuchname, 0, 10, 10, /res/classic/a.png",
         "id \"nosuchname\" is neither a registered name nor a number", 1},
        {"slider, volume, 240, 600, 400, 0, /res/classic/a.png", "cut short: no fill image", 1},
        {"slider, volume, 240, 600, 400, 0, /res/classic/a.png, /res/classic/nofill.png",
         "fill image \"/res/classic/nofill.png\" does not load", 1},
        {"text, text_title, 20, 100, 440, 96, 5, Title, white", "colour \"white\" is not a number", 1},
        {"text, text_title, 20, 100, 440, 96, 5, Title, 0xFFFFFF, big", "font size \"big\" is not a number", 1},
        {"text, text_title, 20, 100, 440", "cut short: no height", 1},
        {"list, playlist, 0, 220, 480, 320, ten", "capacity \"ten\" is not a number", 1},
        {"list, playlist, 0, 220, 480, 320, 10, 22, teal", "text colour \"teal\" is not a number", 1},
        {"background", "cut short: no image", 0},
        {"background, /res/classic/none.png", "image \"/res/classic/none.png\" does not load", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The comment in front puts the broken line second, so the expected line number also
        // proves that comment lines are counted.
        const std::string said = load(std::string("# a comment first\n") + c.line + "\n");
        // The whole output is compared, so a second warning or a stray word fails the row.
        EXPECT_EQ(said, where(2) + "warning: " + c.reason + "\n");
        // The count stays 1 even for the row with two reasons, which are joined in one warning.
        // The same skin serves every row, so the count must start again with each load.
        EXPECT_EQ(skin.warnings(), 1);
        EXPECT_EQ(screen.count(), c.objects);
    }
}

TEST_F(SkinWarningTest, CommentsAndGoodLinesSayNothing)
{
    // These lines sit close to the broken ones but are allowed: a hexadecimal and a negative
    // position, an empty quoted image, an empty text, and a list that leaves its optional fields
    // out.
    const std::string said = load(
        "# a comment, with separators; in it\n"
        "remarks: prose is a comment too\n"
        "\n"
        "   \n"
        "background, /res/classic/a.png\n"
        "button, play, 0, 0x10, -4, /res/classic/a.png, \"\"\n"
        "text, text_title, 20, 100, 440, 96, 5, , 0xFFFFFF, 24\n"
        "list, playlist, 0, 220, 480, 320\n"
        "slider, volume, 240, 600, 400, 0, /res/classic/a.png, /res/classic/a.png");  // no last line feed
    EXPECT_EQ(said, "");
    EXPECT_EQ(skin.warnings(), 0);
    // The button, text, list and slider make four; the background is not counted.
    EXPECT_EQ(screen.count(), 4);
}

TEST_F(SkinWarningTest, GoodLinesStillLoadBesideBrokenOnes)
{
    // Broken lines stand at 2 and 4 with good ones around them, so a warning must not end the load
    // or shift later line numbers.
    const std::string said = load(
        "button, play, 0, 10, 10, /res/classic/a.png\n"
        "buton, play, 0, 10, 10, /res/classic/a.png\n"
        "slider, volume, 240, 600, 400, 0, /res/classic/a.png, /res/classic/a.png\n"
        "text, text_title, 20, one hundred, 440, 96, 5, Title");
    // The warnings come in line order, one to a line.
    EXPECT_EQ(said, where(2) + "warning: unknown keyword \"buton\"\n" + where(4) +
                        "warning: y \"one hundred\" is not a number\n");
    EXPECT_EQ(skin.warnings(), 2);
    // Only the unknown keyword makes no object; the text with the unreadable y is still added.
    EXPECT_EQ(screen.count(), 3);
}

}  // namespace
