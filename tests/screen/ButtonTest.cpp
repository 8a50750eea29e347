// Buttons: the finger table with the manual clock, the opaque-pixel hit test,
// enabling, on state and the image shown.

#include <vector>

#include "graphics/bPainter.h"
#include "screen/bScreen.h"
#include "screen/bScreenButton.h"
#include "tests/screen/ScreenFixture.h"

using Osp::Base::String;

namespace {

// Must differ from the touch kinds in the scripts (1, 2 and 5), because the runner branches on it
// to choose between touchHold and touch.
constexpr int HOLD = 0;  // a hold poll (touchHold) instead of a touch kind

// One event and what must hold right after it. The wait comes first, so advanceMs is the gap since
// the previous step; x and y are unused for a hold poll.
struct Step {
    long long advanceMs;
    int kind;
    int x, y;
    // The id reported by the call, or -1 when it reports none.
    int result;
    bool pressed;
};

struct Script {
    const char* name;
    // Both 0 and -1 mean no long press: however long the hold, the lift still reports the button's
    // own id 12.
    int longPressId;
    std::vector<Step> steps;
};

class ButtonTest : public zimtest::ScreenFixture {
protected:
    // A 40 x 40 opaque button with id 12 centred at (100, 100): x and y 80..119.
    bScreenButton* makeButton(bScreen& screen, int longPressId)
    {
        // Fully opaque, so the whole square takes the finger; two plain colours let a paint test
        // tell which image was drawn.
        String normal = image("n.png", 40, 40, 0xFFFF0000u);
        String pressed = image("p.png", 40, 40, 0xFF0000FFu);
        return screen.addButton(12, 100, 100, normal, pressed, longPressId);
    }
};

TEST_F(ButtonTest, FingerScripts)
{
    // In the long-press script the poll at exactly 500 ms still gives -1 and the one at 501 ms
    // gives 15, so the limit itself is excluded. A move inside the button then gives 15 too, and
    // the lift gives -1, so a hold is not also counted as a tap.
    const std::vector<Script> scripts = {
        {"tap", 15, {{0, 1, 100, 100, -1, true}, {200, 2, 100, 100, 12, false}}},
        {"lift outside", 15, {{0, 1, 100, 100, -1, true}, {100, 2, 300, 300, -1, false}}},
        {"slide off", 15, {{0, 1, 100, 100, -1, true}, {100, 5, 130, 100, -1, false}, {100, 2, 130, 100, -1, false}}},
        {"slide on from an earlier press",
         0,
         {{0, 1, 10, 10, -1, false}, {100, 5, 100, 100, -1, true}, {100, 2, 100, 100, 12, false}}},
        {"held with a long-press id",
         15,
         {{0, 1, 100, 100, -1, true},
          {500, HOLD, 0, 0, -1, true},
          {1, HOLD, 0, 0, 15, true},
          {100, 5, 101, 101, 15, true},
          {100, 2, 101, 101, -1, false}}},
        {"held without a long-press id",
         0,
         {{0, 1, 100, 100, -1, true}, {2000, HOLD, 0, 0, -1, true}, {0, 2, 100, 100, 12, false}}},
        {"held with long-press id -1",
         -1,
         {{0, 1, 100, 100, -1, true}, {2000, HOLD, 0, 0, -1, true}, {0, 2, 100, 100, 12, false}}},
    };
    for (const Script& s : scripts) {
        // A new screen for each script, so no press carries over; the clock runs on, and only the
        // gaps between steps matter.
        bScreen screen;
        bScreenButton* b = makeButton(screen, s.longPressId);
        ASSERT_NE(b, nullptr);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& st = s.steps[i];
            clock.advance(st.advanceMs);
            int r = st.kind == HOLD ? screen.touchHold() : screen.touch(st.x, st.y, st.kind);
            EXPECT_EQ(r, st.result) << s.name << ", step " << i;
            EXPECT_EQ(b->isPressed(), st.pressed) << s.name << ", step " << i;
        }
    }
}

TEST_F(ButtonTest, HoldingTwoSecondsRepeatsTheLongPressIdAtEveryPollAfterHalfASecond)
{
    bScreen screen;
    makeButton(screen, 15);
    screen.touch(100, 100, TOUCH_PRESS);
    int repeats = 0;
    for (int t = 100; t <= 2000; t += 100) {
        clock.advance(100);
        int r = screen.touchHold();
        if (r == 15) ++repeats;
        else EXPECT_EQ(r, -1) << "at " << t << " ms";
    }
    // The poll at 500 ms is not yet past the limit, so the first repeat is at 600 ms: (2000 - 600)
    // / 100 + 1 = 15.
    EXPECT_EQ(repeats, 15);  // polls at 600 .. 2000 ms
    EXPECT_EQ(screen.touch(100, 100, TOUCH_RELEASE), -1);
}

TEST_F(ButtonTest, OnlyPixelsWithAlphaAbove128Hit)
{
    // Corners: (0,0) alpha 0, (39,0) alpha 128, (0,39) alpha 129.
    String normal = image("corners.png", 40, 40, 0xFFFF0000u, [](int x, int y) -> uint32_t {
        // The image's left top lies at 100 - 20 = 80, so image pixel (39,0) is screen point
        // (119,80) and (0,39) is (80,119).
        if (x == 0 && y == 0) return 0x00FF0000u;
        if (x == 39 && y == 0) return 0x80FF0000u;
        if (x == 0 && y == 39) return 0x81FF0000u;
        return 0xFFFF0000u;
    });
    bScreen screen;
    bScreenButton* b = screen.addButton(12, 100, 100, normal, String(), 0);
    struct {
        int x, y;
        bool hit;
    } cases[] = {
        {80, 80, false},  {119, 80, false},  {80, 119, true},   {100, 100, true},
        {79, 100, false}, {120, 100, false}, {100, 120, false},
    };
    for (auto& c : cases) EXPECT_EQ(b->hit(c.x, c.y), c.hit) << c.x << "," << c.y;

    EXPECT_EQ(screen.touch(80, 80, TOUCH_PRESS), -1);
    // A press that lands also returns -1, so only the pressed state shows that this one missed.
    EXPECT_FALSE(b->isPressed());

    // With no image there are no opaque pixels to hit, even at the centre.
    bScreenButton* empty = screen.addButton(13, 100, 100);
    EXPECT_FALSE(empty->hit(100, 100));
}

TEST_F(ButtonTest, ADisabledButtonIgnoresTheFingerAndShowsAFadedNormalImage)
{
    bScreen screen;
    bScreenButton* b = makeButton(screen, 15);
    // Takes the repaint pending since creation, so the next validate answers for enable(false)
    // alone.
    b->validate();
    b->enable(false);
    EXPECT_TRUE(b->validate());
    for (int kind : {1, 5, 2, 3}) EXPECT_EQ(b->touch(100, 100, kind), -1) << kind;
    EXPECT_FALSE(b->isPressed());
    bPixmap& faded = b->image(bScreenButton::IMG_DISABLED);
    ASSERT_TRUE(faded.valid());
    EXPECT_EQ(faded.width(), 40);
    EXPECT_NEAR(static_cast<int>(faded.getPixel(5, 5) >> 24), 84, 1);  // 255 x 0.33

    b->enable(false);  // no change, no repaint
    EXPECT_FALSE(b->validate());
    b->enable(true);
    EXPECT_TRUE(b->validate());
    EXPECT_EQ(b->touch(100, 100, TOUCH_PRESS), -1);
    EXPECT_TRUE(b->isPressed());
}

TEST_F(ButtonTest, SetOnReportsOnlyChanges)
{
    bScreenButton b(1, 0, 0);
    EXPECT_TRUE(b.setON(true));
    EXPECT_TRUE(b.validate());
    EXPECT_FALSE(b.setON(true));
    EXPECT_FALSE(b.validate());
    EXPECT_TRUE(b.setON(false));
}

TEST_F(ButtonTest, PaintFallsBackToNormalAndPressedImages)
{
    // Only normal (red) and pressed (blue): on shows pressed, on and pressed shows normal.
    bScreen screen;
    bScreenButton* b = makeButton(screen, 0);
    bPainter painter(nullptr, 200, 200);
    struct {
        bool on, pressed;
        uint32_t colour;
    } cases[] = {
        {false, false, 0xFFFF0000u},
        {false, true, 0xFF0000FFu},
        {true, false, 0xFF0000FFu},
        {true, true, 0xFFFF0000u},
    };
    for (auto& c : cases) {
        // Wipes the previous case's picture, so a paint that draws nothing cannot pass on old
        // pixels.
        painter.fill(static_cast<int>(0xFF000000u));
        // The same button serves all the cases, so each sets both its on and its pressed state.
        b->setON(c.on);
        if (c.pressed) b->touch(100, 100, TOUCH_PRESS);  // on its opaque image
        else b->release();
        b->paint(painter, 0, 0);
        std::vector<uint32_t> px;
        // Exactly the button's square: the first and last pixels read are its opposite corners. A
        // failed read stops the test before front() is called on an empty vector.
        ASSERT_EQ(painter.m_canvas->ReadPixels(Osp::Graphics::Rectangle(80, 80, 40, 40), px), 0u);
        EXPECT_EQ(px.front(), c.colour) << "on " << c.on << " pressed " << c.pressed;
        EXPECT_EQ(px.back(), c.colour);
    }
}

}  // namespace
