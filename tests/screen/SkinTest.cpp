// The skin loader: the worked example line by line, then the grammar's corners.

#include <string>

#include "graphics/bFont.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenField.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSkin.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "tests/screen/ScreenFixture.h"

using Osp::Base::String;

namespace {

// Writes skin text to a scratch file, loads it into a bScreen and compares the objects made with
// what the lines say. Names are registered in SetUp because loading turns them into ids through
// the skin's table. One skin and one screen serve a whole test, so a second load shows what a
// reload keeps and what it replaces. Objects are then picked by index, which follows the order of
// their lines.
class SkinTest : public zimtest::ScreenFixture {
protected:
    void SetUp() override
    {
        // The base call comes first because it sets the folder that image and writeText use.
        ScreenFixture::SetUp();
        const struct {
            const char16_t* name;
            int id;
        } names[] = {
            {u"quit", 1}, {u"rerivov", 2}, {u"play", 10},        {u"next", 12},
            {u"ffw", 14}, {u"volume", 21}, {u"text_title", 101}, {u"playlist", 200},
        };
        for (auto& n : names) skin.addID(String(n.name), n.id);
    }

    // Loads the skin text (written as skin.txt in the scratch folder).
    bool load(const std::string& text)
    {
        // The same file is overwritten each time, so a test can load several texts in turn.
        writeText("skin.txt", text);
        return skin.load(screen, hostPath("skin.txt"));
    }

    // Gives null when the object at that index is of another type, so callers that assert on the
    // pointer check the type as well.
    template <class T> T* at(int index) { return dynamic_cast<T*>(screen.object(index)); }

    bScreenSkin skin;
    bScreen screen;
};

TEST_F(SkinTest, WorkedExample)
{
    // The images go under the scratch resource folder, and the skin text reaches them by /res/
    // paths. They are opaque, so the touch further down can land on a button.
    for (const char* n : {"back", "play", "play_dn", "pause", "pause_dn", "next", "next_dn", "vol_track", "vol_fill"})
        image(std::string("classic/") + n + ".png", 40, 20, 0xFF808080u);
    // The lines mix CRLF and LF endings, commas and semicolons, and lower and upper case keywords,
    // all of which must read alike.
    ASSERT_TRUE(
        load("background, /res/classic/back.png\r\n"
             "button, play, 0, 240, 690, /res/classic/play.png, /res/classic/play_dn.png, /res/classic/pause.png, "
             "/res/classic/pause_dn.png\r\n"
             "BUTTON; next; ffw; 380; 690; /res/classic/next.png; /res/classic/next_dn.png\n"
             "slider, volume, 240, 600, 400, 0, /res/classic/vol_track.png, /res/classic/vol_fill.png\n"
             "text, text_title, 20, 100, 440, 96, 5, Nothing playing, 0xFFFFFF, 28\n"
             "list, playlist, 0, 220, 480, 320, 10, 22, 0xC0C0C0, 0xFFFFFF, 0, 0x2060A0\n"
             "remarks: this line is not an object\n"));

    // The path is kept as written in the skin, not turned into a host path.
    EXPECT_EQ(screen.m_background.m_path, String(u"/res/classic/back.png"));
    EXPECT_TRUE(screen.m_background.m_pending);  // decoded at the first paint
    EXPECT_TRUE(screen.m_background.valid());
    // Seven lines make five objects: the background belongs to the screen itself and the remark
    // makes nothing.
    ASSERT_EQ(screen.count(), 5);

    bScreenButton* play = at<bScreenButton>(0);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->id(), 10);
    EXPECT_EQ(play->x(), 240);
    EXPECT_EQ(play->y(), 690);
    // The third field of a button line is its long-press id, and 0 there means none.
    EXPECT_EQ(play->longPressId(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(play->image(i).valid()) << i;
    // Four image fields fill slots 0 to 3 and leave the last one empty.
    EXPECT_FALSE(play->image(4).valid());

    bScreenButton* next = at<bScreenButton>(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id(), 12);
    EXPECT_EQ(next->longPressId(), 14);
    EXPECT_EQ(next->x(), 380);
    EXPECT_TRUE(next->image(0).valid() && next->image(1).valid());
    EXPECT_FALSE(next->image(2).valid());
    // The press lands on the top left pixel of the button's image. After 600 ms the poll answers
    // with the long-press id 14 instead of the button's own 12.
    screen.touch(380, 690, TOUCH_PRESS);
    clock.advance(600);
    EXPECT_EQ(screen.touchHold(), 14);
    screen.touch(380, 690, TOUCH_RELEASE);

    bScreenSlider* volume = at<bScreenSlider>(2);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->id(), 21);
    // A slider line makes the bar form, with a track and a fill but no knob.
    EXPECT_FALSE(volume->isKnobMode());
    EXPECT_EQ(volume->m_moveX, 400);
    EXPECT_EQ(volume->m_moveY, 0);
    EXPECT_TRUE(volume->m_track.valid() && volume->m_fill.valid());
    EXPECT_FALSE(volume->m_knob.valid());

    bScreenText* title = at<bScreenText>(3);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->id(), 101);
    EXPECT_EQ(title->x(), 20);
    EXPECT_EQ(title->y(), 100);
    EXPECT_EQ(title->width(), 440);
    EXPECT_EQ(title->height(), 96);
    // The skin says 5, and the text adds 0x20 to it, giving 0x25.
    EXPECT_EQ(title->align(), 0x25);
    EXPECT_EQ(title->text(), String(u"Nothing playing"));
    EXPECT_EQ(title->color(), 0xFFFFFFFFu);
    ASSERT_NE(title->font(), nullptr);
    EXPECT_EQ(title->font()->m_size, 28);
    // The line names no font file, so the font has a size but an empty name.
    EXPECT_TRUE(title->font()->m_name.IsEmpty());

    bScreenList* list = at<bScreenList>(4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->id(), 200);
    EXPECT_EQ(list->y(), 220);
    EXPECT_EQ(list->width(), 480);
    EXPECT_EQ(list->height(), 320);
    EXPECT_EQ(list->capacity(), 10);
    ASSERT_NE(list->font(), nullptr);
    EXPECT_EQ(list->font()->m_size, 22);
    EXPECT_EQ(list->m_textColor, 0xFFC0C0C0u);
    EXPECT_EQ(list->m_currentTextColor, 0xFFFFFFFFu);
    // A background of 0 stays 0 and gets no alpha, while 0x2060A0 on the next member becomes
    // opaque.
    EXPECT_EQ(list->m_bgColor, 0u);
    EXPECT_EQ(list->m_currentBgColor, 0xFF2060A0u);
}

TEST_F(SkinTest, KeywordsNamesSeparatorsAndQuotes)
{
    ASSERT_TRUE(
        load("Button, PLAY, 0, 1, 2, none.png\n"
             "button; Next, FFW; 3, 4; none.png\n"  // mixed separators
             "text, \"text_title\", 0, 0, 10, 10, 1, \"Hello world\"\n"
             "text, 77, 0, 0, 10, 10, 1, \"a, b\"\n"  // quotes do not protect a comma
             "text, nobody, 0, 0, 10, 10, x, \"\"\n"  // unknown name: id 0; align default 1
             "\n"
             "   \n"
             ",;,\n"
             "sprite, 1, 2, 3\n"));
    // The first five lines make objects; the empty line, the blanks, the bare separators and the
    // unknown keyword add none.
    ASSERT_EQ(screen.count(), 5);
    // "PLAY" finds the name registered as "play", so case does not matter in names either.
    EXPECT_EQ(screen.object(0)->id(), 10);
    bScreenButton* next = at<bScreenButton>(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id(), 12);
    EXPECT_EQ(next->longPressId(), 14);
    EXPECT_EQ(next->x(), 3);
    EXPECT_EQ(next->y(), 4);

    EXPECT_EQ(at<bScreenText>(2)->id(), 101);
    EXPECT_EQ(at<bScreenText>(2)->text(), String(u"Hello world"));
    // The comma splits the quoted text in two. The first half keeps its quote because it has no
    // partner, and the second half is read as the next field, the colour.
    EXPECT_EQ(at<bScreenText>(3)->text(), String(u"\"a"));
    EXPECT_EQ(at<bScreenText>(3)->color(), 0xFF000000u);  // ' b"' is no number: opaque black
    EXPECT_EQ(at<bScreenText>(4)->id(), 0);
    EXPECT_EQ(at<bScreenText>(4)->align(), 0x21);
    EXPECT_TRUE(at<bScreenText>(4)->text().IsEmpty());
}

TEST_F(SkinTest, TextColourAndFontFields)
{
    ASSERT_TRUE(
        load("text, 1, 0, 0, 10, 10, 0, plain\n"
             "text, 2, 0, 0, 10, 10, 0, blanks,    \n"
             "text, 3, 0, 0, 10, 10, 0, sized, 0x800000, 30\n"
             "text, 4, 0, 0, 10, 10, 0, missing font, 0x800000, 30, /no/such/font.ttf\n"
             "text, 5, 0, 0, 10, 10, 0, bad size, 0x800000, big\n"));
    ASSERT_EQ(screen.count(), 5);
    // One row for each line above; a font size of 0 stands for no font at all.
    struct {
        unsigned colour;
        int fontSize;
        const char* fontFile;
    } expected[] = {
        {0, 0, ""}, {0, 0, ""}, {0xFF800000u, 30, ""}, {0xFF800000u, 30, "/no/such/font.ttf"}, {0xFF800000u, 12, ""},
    };
    for (int i = 0; i < 5; ++i) {
        bScreenText* t = at<bScreenText>(i);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->color(), expected[i].colour) << i;
        if (expected[i].fontSize == 0) {
            // Without a size field the text has no font of its own.
            EXPECT_EQ(t->font(), nullptr) << i;
        } else {
            ASSERT_NE(t->font(), nullptr) << i;
            EXPECT_EQ(t->font()->m_size, expected[i].fontSize) << i;
            EXPECT_EQ(t->font()->m_name.ToUtf8(), expected[i].fontFile) << i;
        }
    }
}

TEST_F(SkinTest, ListDefaultsAndColours)
{
    // The first line stops after the height, so every later field takes its default. The second
    // mixes numbers, a word and zeros to show which of them count as given.
    ASSERT_TRUE(
        load("list, 7, 1, 2, 100, 200\n"
             "list, 8, 0, 0, 10, 10, 3, 16, 0x800000, nothing, 0, 0\n"));
    ASSERT_EQ(screen.count(), 2);
    bScreenList* a = at<bScreenList>(0);
    EXPECT_EQ(a->capacity(), 10);
    EXPECT_EQ(a->font()->m_size, 20);
    EXPECT_EQ(a->m_textColor, 0xFFE0E0E0u);
    EXPECT_EQ(a->m_currentTextColor, 0xFFF0F0F0u);
    EXPECT_EQ(a->m_bgColor, 0u);
    EXPECT_EQ(a->m_currentBgColor, 0xFF404040u);
    EXPECT_EQ(a->x(), 1);
    EXPECT_EQ(a->y(), 2);

    bScreenList* b = at<bScreenList>(1);
    EXPECT_EQ(b->capacity(), 3);
    EXPECT_EQ(b->font()->m_size, 16);
    EXPECT_EQ(b->m_textColor, 0xFF800000u);
    EXPECT_EQ(b->m_currentTextColor, 0xFFF0F0F0u);  // not a number: default
    EXPECT_EQ(b->m_bgColor, 0u);
    // A written 0 is a value, not an absence: the default here would be 0xFF404040.
    EXPECT_EQ(b->m_currentBgColor, 0u);
}

TEST_F(SkinTest, ButtonFactoryFollowsTheImageCount)
{
    for (const char* n : {"1", "2", "3", "4", "5"}) image(std::string(n) + ".png", 10, 10, 0xFF000000u);
    // Here the skin names the images by full host paths instead of /res/ ones.
    std::string d = m_dir.string() + "/";
    // The lines carry one, three and five images, because the number of images decides which slots
    // they fill.
    ASSERT_TRUE(load("button, 1, 0, 0, 0, " + d + "1.png\n" + "button, 2, 0, 0, 0, " + d + "1.png, " + d + "2.png, " +
                     d + "3.png\n" + "button, 3, 0, 0, 0, " + d + "1.png, " + d + "2.png, " + d + "3.png, " + d +
                     "4.png, " + d + "5.png\n"));
    struct {
        int id;
        bool images[5];
    } expected[] = {
        {1, {true, false, false, false, false}},
        {2, {true, true, false, false, true}},  // the third image is the disabled one
        {3, {true, true, true, true, true}},
    };
    for (int i = 0; i < 3; ++i) {
        bScreenButton* b = at<bScreenButton>(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->id(), expected[i].id);
        // With three images the third lands in slot 4, leaving slots 2 and 3 empty.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(b->image(k).valid(), expected[i].images[k]) << b->id() << " image " << k;
    }
}

TEST_F(SkinTest, OnlyTheFirst32ObjectLinesMakeObjects)
{
    std::string text;
    // Odd numbers make texts and even ones lists, so the limit is shown to count objects of both
    // types together.
    for (int i = 1; i <= 40; ++i) {
        std::string n = std::to_string(i);
        text += (i % 2 ? "text, " + n + ", 0, 0, 5, 5, 0, t\n" : "list, " + n + ", 0, 0, 5, 5\n");
    }
    // Eight lines find no room, yet the load still succeeds.
    ASSERT_TRUE(load(text));
    ASSERT_EQ(screen.count(), 32);
    // Ids 1 to 32 in order show that the lines left out are the last ones.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(screen.object(i)->id(), i + 1);
}

TEST_F(SkinTest, BackgroundsLastLineAndReload)
{
    // A font is set beforehand so that its removal by the load can be seen.
    screen.setStyle(0, String(), 20, false, false);
    // The later of two backgrounds wins, and the third line, which has no path, does not erase it.
    ASSERT_TRUE(load("background, first.png\nbackground, second.png\nbackground,\ntext, 1, 0, 0, 5, 5, 0, last"));
    EXPECT_EQ(screen.m_background.m_path, String(u"second.png"));
    EXPECT_EQ(screen.m_font, nullptr);  // loading clears the screen's fonts
    ASSERT_EQ(screen.count(), 1);       // a last line without a line feed still counts
    EXPECT_EQ(screen.object(0)->id(), 1);

    ASSERT_TRUE(load("text, 2, 0, 0, 5, 5, 0, again\n"));
    // A reload replaces the objects: one remains, not two.
    ASSERT_EQ(screen.count(), 1);
    EXPECT_EQ(screen.object(0)->id(), 2);
    EXPECT_EQ(screen.m_background.m_path, String(u"second.png"));  // kept until replaced
}

TEST_F(SkinTest, AMissingFileLeavesTheScreenAlone)
{
    bScreen empty;
    EXPECT_FALSE(skin.load(empty, hostPath("nothing.txt")));
    EXPECT_EQ(empty.count(), 0);

    // The screen is given an object so that a failed load can be seen to leave it there.
    screen.addField(5, 0, 0, 1, 1);
    EXPECT_FALSE(skin.load(screen, hostPath("nothing.txt")));
    EXPECT_EQ(screen.count(), 1);
    EXPECT_FALSE(skin.load(screen, String::FromUtf8(m_dir.string())));  // a folder is no skin
    EXPECT_EQ(screen.count(), 1);
}

TEST_F(SkinTest, IdTableAndFieldReading)
{
    // A separate table is used because the fixture's own already holds names, which would upset
    // the count below.
    bScreenSkin table;
    table.addID(String(u"zero"), 0);
    table.addID(String(u"Zero"), 5);  // an id of 0 counts as not registered
    // The look-up skips the entry with id 0 and finds the second one, whatever the case of the
    // letters.
    EXPECT_EQ(table.getID(String(u"ZERO")), 5);
    // The names repeat after 26 turns, yet the count still reaches 256, so a repeated name takes a
    // new entry; additions beyond 256 are dropped.
    for (int i = 0; i < 300; ++i) table.addID(String(u"n") + String(std::u16string(1, u'a' + i % 26)), i + 1);
    EXPECT_EQ(table.count(), 256);

    // Blanks outside the quotes are cut and those inside are kept, so the third field of the first
    // row is " c ". A lone quote and a pair of quotes both read as empty, and a blank field before
    // a separator still counts as a field.
    struct {
        const char16_t* line;
        const char* fields[4];
        int count;
    } cases[] = {
        {u" a ,\"b\"; \" c \" ", {"a", "b", " c "}, 3},
        {u"\",\"\"", {"", ""}, 2},
        {u"  ,x", {"", "x"}, 2},
    };
    for (auto& c : cases) {
        Osp::Base::Utility::StringTokenizer tok(String(c.line), String(u",;"));
        String f;
        for (int i = 0; i < c.count; ++i) {
            ASSERT_TRUE(table.readTok(tok, f)) << i;
            EXPECT_EQ(f.ToUtf8(), c.fields[i]) << i;
        }
        // The string is filled first so that the failed read can be seen to empty it.
        f = String(u"left over");
        EXPECT_FALSE(table.readTok(tok, f));
        EXPECT_TRUE(f.IsEmpty());
    }
}

}  // namespace
