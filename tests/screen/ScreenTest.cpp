// The container: routing by maximum, hold polling, repaint bookkeeping,
// capacity, look-ups and style.

#include <functional>
#include <memory>
#include <vector>

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenField.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "tests/screen/ScreenFixture.h"

using Osp::Base::String;

namespace {

// Answers a fixed value and records what it was asked.
class Probe : public bScreenObject {
public:
    // The position is fixed at the origin and plays no part: touch answers the same for every
    // point, so a test decides who is hit by the answer alone.
    Probe(int id, int answer) : bScreenObject(id, 0, 0), m_answer(answer) {}
    int touch(int x, int y, int kind) override
    {
        // Counting calls lets a test tell an object that was asked and lost from one that was
        // never asked.
        ++m_calls;
        m_x0 = x;
        m_y0 = y;
        m_kind = kind;
        return m_answer;
    }
    // Left public so that a test can change the answer between two touches of the same screen.
    int m_answer;
    int m_calls = 0, m_x0 = 0, m_y0 = 0, m_kind = 0;
};

// Notes, when painted, the origin it was given and what the painter holds.
class PaintProbe : public bScreenObject {
public:
    // The list is held by reference and shared between probes, so one sequence shows the order
    // across all of them; it must exist whenever a probe is painted.
    PaintProbe(int id, std::vector<int>& order) : bScreenObject(id, 0, 0), m_order(order) {}
    void paint(bPainter& painter, int originX, int originY) override
    {
        m_order.push_back(m_id);
        m_ox = originX;
        m_oy = originY;
        // The state is copied at this moment because objects painted later may change the painter.
        m_colour = painter.m_canvas->GetForegroundColor().GetRGB32();
        m_font2 = painter.m_font2;
        // The returned font belongs to the caller, so the pointer deletes it on leaving; a canvas
        // without a font is recorded as size 0.
        std::unique_ptr<Osp::Graphics::Font> f(painter.m_canvas->GetFontN());
        m_fontSize = f ? f->GetSize() : 0;
    }
    std::vector<int>& m_order;
    int m_ox = 0, m_oy = 0, m_fontSize = 0;
    uint32_t m_colour = 0;
    bFont* m_font2 = nullptr;
};

// Exercises bScreen mostly through recording objects: Probe notes the touches routed to it,
// PaintProbe the painter state it is handed. Objects that the screen accepts are created with new
// and are not deleted by the tests, whereas a refused object stays with its caller. Overlay tests
// set the screen's members directly and measure time on the fixture's clock, which moves only when
// told.
class ScreenTest : public zimtest::ScreenFixture {};

TEST_F(ScreenTest, TouchAsksEveryObjectAndKeepsTheLargestAnswer)
{
    bScreen screen;
    // An empty screen answers -1, which is kept apart from 0, an answer an object can give.
    EXPECT_EQ(screen.touch(10, 10, TOUCH_PRESS), -1);  // no objects

    Probe* a = new Probe(12, 12);
    // The largest answer sits in the middle, so taking simply the first or the last answer would
    // fail.
    Probe* b = new Probe(200, 200);
    Probe* c = new Probe(7, -1);  // after the winner: still asked
    ASSERT_TRUE(screen.add(a) && screen.add(b) && screen.add(c));
    EXPECT_EQ(screen.touch(5, 6, TOUCH_RELEASE), 200);
    for (Probe* p : {a, b, c}) {
        EXPECT_EQ(p->m_calls, 1);
        EXPECT_EQ(p->m_kind, TOUCH_RELEASE);
    }
    // The answers are now 12, 0 and -1, so 12 wins. Once the first probe also says -1, the maximum
    // of -1, 0 and -1 is 0, which shows that 0 outranks -1.
    b->m_answer = 0;
    EXPECT_EQ(screen.touch(5, 6, TOUCH_RELEASE), 12);
    a->m_answer = -1;
    EXPECT_EQ(screen.touch(5, 6, TOUCH_RELEASE), 0);
}

TEST_F(ScreenTest, HoldPollingIsAMoveAtTheLastPointWhileAFingerIsDown)
{
    bScreen screen;
    Probe* p = new Probe(3, 3);
    screen.add(p);

    EXPECT_EQ(screen.touchHold(), -1);  // before any press
    // Without a finger down the poll returns before asking any object.
    EXPECT_EQ(p->m_calls, 0);

    screen.touch(40, 50, TOUCH_PRESS);
    screen.touch(41, 52, TOUCH_MOVE);
    screen.touch(43, 55, TOUCH_FOCUSIN);  // kinds other than press and release keep the finger down
    // The three touches end at (43, 55), and the poll repeats that point as a move although the
    // last kind was TOUCH_FOCUSIN.
    EXPECT_EQ(screen.touchHold(), 3);
    EXPECT_EQ(p->m_kind, TOUCH_MOVE);
    EXPECT_EQ(p->m_x0, 43);
    EXPECT_EQ(p->m_y0, 55);

    screen.touch(43, 55, TOUCH_RELEASE);
    // The count is taken after the release because the release itself is routed to the probe; only
    // calls made by the poll may not add to it.
    int calls = p->m_calls;
    EXPECT_EQ(screen.touchHold(), -1);  // after the release
    EXPECT_EQ(p->m_calls, calls);
}

TEST_F(ScreenTest, UpdateClearsEveryInvalidFlag)
{
    bScreen screen;
    bScreenText* first = screen.addText(1, 0, 0, 10, 10, 0, String(u"a"), false);
    bScreenText* second = screen.addText(2, 0, 0, 10, 10, 0, String(u"b"), false);
    bScreenText* third = screen.addText(3, 0, 0, 10, 10, 0, String(u"c"), false);
    // Texts added this way leave nothing to repaint, so the test starts from a clean state.
    EXPECT_FALSE(screen.update());

    // The first and the third are marked, not the middle one: an update that stopped at the first
    // flag it found would leave the third set and fail below.
    first->invalidate();
    third->invalidate();
    EXPECT_TRUE(screen.update());
    EXPECT_FALSE(first->isInvalid() || second->isInvalid() || third->isInvalid());
    EXPECT_FALSE(screen.update());

    // Invalidating the whole screen is likewise used up by a single update.
    screen.invalidate();
    EXPECT_TRUE(screen.update());
    EXPECT_FALSE(screen.update());
}

TEST_F(ScreenTest, AFullScreenRefusesEveryFactoryAndAdd)
{
    bScreen screen;
    // ASSERT stops the test if the screen fills early, since the refusals below would then prove
    // nothing about the limit of 32.
    for (int i = 0; i < 32; ++i) ASSERT_NE(screen.addText(i + 1, 0, 0, 1, 1, 0, String(), false), nullptr);
    EXPECT_EQ(screen.addText(33, 0, 0, 1, 1, 0, String(), false), nullptr);
    EXPECT_EQ(screen.count(), 32);

    const String none;
    // Every factory form is listed so that each is tried on the full screen; the common return
    // type lets one vector hold them all.
    std::vector<std::function<bScreenObject*()>> factories = {
        [&] { return screen.addButton(1, 0, 0); },
        [&] { return screen.addButton(1, 0, 0, none, none, 5); },
        [&] { return screen.addButton(1, 0, 0, none, none, none, none, 5); },
        [&] { return screen.addButton3(1, 0, 0, none, none, none, 5); },
        [&] { return screen.addButton4(1, 0, 0, none, none, none, none, 5); },
        [&] { return screen.addButton5(1, 0, 0, none, none, none, none, none, 5); },
        [&] { return screen.addSlider(1, 0, 0, none, none, 10, 0); },
        [&] { return screen.addSliderBar(1, 0, 0, none, none, 10, 0); },
        [&] { return screen.addField(1, 0, 0, 5, 5); },
    };
    for (size_t i = 0; i < factories.size(); ++i) EXPECT_EQ(factories[i](), nullptr) << "factory " << i;
    // A refused factory must leave the count as it was.
    EXPECT_EQ(screen.count(), 32);

    // A probe on the stack is usable here only because the full screen refuses it and so never
    // becomes its owner.
    Probe extra(1, 1);
    EXPECT_FALSE(screen.add(&extra));  // the caller keeps it
    EXPECT_FALSE(screen.add(nullptr));
}

TEST_F(ScreenTest, LookUpsByIdAndClear)
{
    bScreen screen;
    // Four objects share the id 20: a text, two buttons and a field. That makes the two look-ups
    // differ: getObj gives the last one added, the field, while getButton passes over the text and
    // gives the first button.
    screen.addText(20, 0, 0, 1, 1, 0, String(), false);
    bScreenButton* firstButton = screen.addButton(20, 0, 0);
    // Opaque, so that a press takes.
    bScreenButton* secondButton = screen.addButton(20, 0, 0, image("b.png", 4, 4, 0xFFFFFFFFu), String(), -1);
    bScreenField* field = screen.addField(20, 0, 0, 1, 1);
    EXPECT_EQ(screen.getObj(20), field);
    EXPECT_EQ(screen.getButton(20), firstButton);
    EXPECT_EQ(screen.getObj(99), nullptr);
    EXPECT_EQ(screen.getButton(99), nullptr);

    EXPECT_EQ(screen.getActiveObject(), -1);
    // The button is pressed directly, not through the screen, so the active object must be found
    // from the button's own state.
    secondButton->touch(0, 0, TOUCH_PRESS);
    EXPECT_EQ(screen.getActiveObject(), 20);

    // Fonts are made first so that there is something for clear to remove.
    screen.setStyle(0x123456, String(), 40, false, false);
    screen.clear();
    EXPECT_EQ(screen.count(), 0);
    EXPECT_EQ(screen.getObj(20), nullptr);
    EXPECT_EQ(screen.m_font, nullptr);
    EXPECT_EQ(screen.m_smallFont, nullptr);
    EXPECT_EQ(screen.m_color, 0x123456u);  // colour stays
    bScreenField* again = screen.addField(4, 0, 0, 1, 1);
    // The next object after a clear goes into slot 0 again.
    EXPECT_EQ(screen.m_objects[0], again);
}

TEST_F(ScreenTest, SetStyleMakesAFontAndAThreeQuarterFont)
{
    bScreen screen;
    screen.setStyle(0, String(), 40, true, false);
    ASSERT_NE(screen.m_font, nullptr);
    ASSERT_NE(screen.m_smallFont, nullptr);
    EXPECT_EQ(screen.m_font->m_size, 40);
    // Three quarters of 40 is 30; the bold flag passes to the small font as well.
    EXPECT_EQ(screen.m_smallFont->m_size, 30);
    EXPECT_TRUE(screen.m_smallFont->m_bold);

    // Size 0 makes no fonts and also drops the two made before.
    screen.setStyle(0, String(), 0, false, false);
    EXPECT_EQ(screen.m_font, nullptr);
    EXPECT_EQ(screen.m_smallFont, nullptr);
}

TEST_F(ScreenTest, ALoadedOverlayTakesTouchesUntilTheFingerIsLifted)
{
    bScreen screen;
    Probe* p = new Probe(9, 9);
    screen.add(p);
    screen.m_overlayImage.create(4, 4);
    // An overlay counts as open when its image is loaded and its end time lies ahead; the clock
    // stands still here, so it cannot run out by itself.
    screen.m_overlayEnd = clock.nowMs() + 1000;

    // The answer is 0, not -1, and the probe is not asked: the overlay takes the touch.
    EXPECT_EQ(screen.touch(1, 1, TOUCH_PRESS), 0);
    EXPECT_EQ(p->m_calls, 0);
    EXPECT_EQ(screen.touch(1, 1, TOUCH_RELEASE), 0);  // lifting closes it
    // Closing the overlay leaves a repaint due, and from then on touches reach the probe again.
    EXPECT_TRUE(screen.update());
    EXPECT_EQ(screen.touch(1, 1, TOUCH_RELEASE), 9);
}

TEST_F(ScreenTest, PaintDrawsBackgroundThenObjectsInOrderAndCarriesPainterState)
{
    bScreen screen;
    screen.init(image("back.png", 4, 4, 0xFFFF0000u), true);
    EXPECT_FALSE(screen.m_background.validRead());  // decoded at the first paint
    // The cast is needed because the style takes an int and 0xFF112233 is above its positive
    // range.
    screen.setStyle(static_cast<int>(0xFF112233u), String(), 40, false, false);

    std::vector<int> order;
    PaintProbe* first = new PaintProbe(1, order);
    screen.add(first);
    bScreenText* text = screen.addText(2, 0, 0, 1, 1, 0, String(), false);
    // This colour is set between two probes, so the first sees the style's 0xFF112233 and the last
    // sees 0xFF00FF00.
    text->setColor(0x00FF00);
    PaintProbe* overlaid = new PaintProbe(3, order);
    // Added before the last probe, so its place in the order shows whether overlay objects are
    // treated apart.
    overlaid->setOverlay();
    screen.add(overlaid);
    PaintProbe* last = new PaintProbe(4, order);
    screen.add(last);

    bPainter painter(nullptr, 50, 50);
    // A black ground makes the edge of the red background visible in the pixels read back.
    painter.fill(static_cast<int>(0xFF000000u));
    screen.paint(painter, 5, 7, 50, 50, true);  // the overlay's time is over: not shown

    std::vector<uint32_t> px;
    // The 2 x 2 block straddles the corner of the background drawn at (5, 7): (4, 6), (5, 6) and
    // (4, 7) stay black, and only (5, 7) is red.
    ASSERT_EQ(painter.m_canvas->ReadPixels(Osp::Graphics::Rectangle(4, 6, 2, 2), px), 0u);
    EXPECT_EQ(px, (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFF0000u}));
    EXPECT_EQ(order, (std::vector<int>{1, 4}));
    EXPECT_EQ(first->m_ox, 5);
    EXPECT_EQ(first->m_oy, 7);
    EXPECT_EQ(first->m_colour, 0xFF112233u);
    EXPECT_EQ(first->m_fontSize, 40);
    EXPECT_EQ(first->m_font2, screen.m_smallFont);
    EXPECT_EQ(last->m_colour, 0xFF00FF00u) << "the text's colour stays for later objects";

    // Without colour and fonts the painter keeps its colour and loses its second font.
    bFont other(12, false, false);
    // A second font is put in first, so that the null found later proves the paint removed it.
    painter.setFont2(&other);
    screen.setStyle(0, String(), 0, false, false);
    // The probes append to this list, so it is emptied before each further paint.
    order.clear();
    screen.paint(painter, 0, 0, 50, 50, false);
    EXPECT_EQ(first->m_colour, 0xFF00FF00u);
    // The canvas still reports the earlier size, although the screen no longer has fonts.
    EXPECT_EQ(first->m_fontSize, 40);
    EXPECT_EQ(first->m_font2, nullptr);

    // An open overlay is painted after everything else.
    screen.m_overlayEnd = clock.nowMs() + 1000;
    order.clear();
    screen.paint(painter, 0, 0, 50, 50, true);
    // Object 3 was added before object 4 yet is painted after it while the overlay is open.
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3}));
}

}  // namespace
