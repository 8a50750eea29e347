// Sliders: bar and knob touches, the refusal window of setValue, the hit box
// and where the fill and the knob are painted.

#include <vector>

#include "graphics/bPainter.h"
#include "screen/bScreen.h"
#include "screen/bScreenSlider.h"
#include "tests/screen/ScreenFixture.h"

using Osp::Base::String;

namespace {

class SliderTest : public zimtest::ScreenFixture {
protected:
    // Centred at (240, 600), a 420 x 20 track around a 400 pixel travel: the
    // hit box spans x 30..449, and x 440 and beyond are the far end (pos 1).
    bScreenSlider* bar(bScreen& screen)
    {
        return screen.addSliderBar(21, 240, 600, image("track.png", 420, 20, 0xFF202020u),
                                   image("fill.png", 400, 20, 0xFF00FF00u), 400, 0);
    }
    bScreenSlider* knob(bScreen& screen)
    {
        return screen.addSlider(22, 240, 600, image("track.png", 420, 20, 0xFF202020u),
                                image("knob.png", 20, 20, 0xFFFFFFFFu), 400, 0);
    }
};

TEST_F(SliderTest, BarPressGoesFourFifthsOfTheWayThenTheNextPollSettles)
{
    bScreen screen;
    bScreenSlider* s = bar(screen);
    EXPECT_EQ(screen.touch(445, 600, TOUCH_PRESS), 21);
    EXPECT_FLOAT_EQ(s->value(), 0.8f);
    EXPECT_EQ(screen.touchHold(), 21);
    EXPECT_FLOAT_EQ(s->value(), 1.0f);
    EXPECT_EQ(screen.touchHold(), 0);

    EXPECT_EQ(screen.touch(35, 600, TOUCH_MOVE), 21);  // far left of a box wider than the travel
    EXPECT_FLOAT_EQ(s->value(), 0.0f);
    EXPECT_EQ(screen.touch(340, 600, TOUCH_RELEASE), 21);  // release sets the finger's position
    EXPECT_FLOAT_EQ(s->value(), 0.75f);
    EXPECT_EQ(screen.touch(20, 600, TOUCH_PRESS), -1);  // outside the box
    EXPECT_EQ(screen.touch(240, 611, TOUCH_PRESS), -1);
}

TEST_F(SliderTest, KnobMovesOnlyWhenThrownMoreThanThirtyPixels)
{
    struct {
        int dx;
        float expected;
        int result;
    } cases[] = {
        {25, 0.0f, 0}, {30, 0.0f, 0}, {31, 1.0f, 22}, {-30, 0.0f, 0}, {-31, 0.0f, 0},
    };
    for (auto& c : cases) {
        bScreen screen;
        bScreenSlider* s = knob(screen);
        EXPECT_EQ(screen.touch(240, 600, TOUCH_PRESS), 0) << c.dx;  // a press changes nothing
        EXPECT_EQ(screen.touch(240 + c.dx, 600, TOUCH_MOVE), c.result) << c.dx;
        EXPECT_FLOAT_EQ(s->value(), c.expected) << c.dx;
    }
    bScreen screen;
    bScreenSlider* s = knob(screen);
    clock.advance(bScreenSlider::REFUSE_WINDOW_MS);  // past the window after construction
    s->setValue(1.0f);
    screen.touch(300, 600, TOUCH_PRESS);
    EXPECT_EQ(screen.touch(260, 600, TOUCH_MOVE), 22);  // 40 to the left throws to 0
    EXPECT_FLOAT_EQ(s->value(), 0.0f);
    EXPECT_EQ(screen.touch(340, 600, TOUCH_RELEASE), 22);
    EXPECT_FLOAT_EQ(s->value(), 0.75f);
}

TEST_F(SliderTest, SetValueIsRefusedRightAfterConstructionAndAfterTheFinger)
{
    bScreen screen;
    bScreenSlider* s = bar(screen);
    struct {
        long long advance;
        float v;
        bool taken;
    } cases[] = {
        {50, 0.5f, false}, {50, 0.5f, false}, {1, 0.5f, true},  // refused until 101 ms have passed
    };
    for (auto& c : cases) {
        clock.advance(c.advance);
        s->setValue(c.v);
        EXPECT_EQ(s->value() == c.v, c.taken) << c.advance;
    }
    s->validate();
    s->setValue(0.5f);  // the current value: nothing to do
    EXPECT_FALSE(s->validate());

    screen.touch(340, 600, TOUCH_RELEASE);  // finger change: 0.75
    clock.advance(300);
    s->setValue(0.25f);
    EXPECT_FLOAT_EQ(s->value(), 0.75f);
    clock.advance(300);
    s->setValue(0.25f);
    EXPECT_FLOAT_EQ(s->value(), 0.25f);
    EXPECT_TRUE(s->validate());
    s->setValue(1.5f);  // not clamped
    EXPECT_FLOAT_EQ(s->value(), 1.5f);
}

TEST_F(SliderTest, WithoutHorizontalTravelThePositionIsZero)
{
    bScreen screen;
    bScreenSlider* s = screen.addSliderBar(5, 100, 100, image("t.png", 40, 40, 0xFF000000u), String(), 0, 0);
    clock.advance(bScreenSlider::REFUSE_WINDOW_MS);  // past the window after construction
    s->setValue(0.5f);
    EXPECT_EQ(screen.touch(110, 100, TOUCH_PRESS), 5);
    EXPECT_FLOAT_EQ(s->value(), 0.1f);  // 0.8 x 0 + 0.2 x 0.5
    EXPECT_EQ(screen.touchHold(), 5);
    EXPECT_FLOAT_EQ(s->value(), 0.0f);
}

TEST_F(SliderTest, KnobTravelWidensTheHitBox)
{
    bScreen screen;
    bScreenSlider* s = screen.addSlider(5, 100, 100, image("t.png", 10, 10, 0xFF000000u),
                                        image("k.png", 20, 20, 0xFFFFFFFFu), 100, 40);
    // Box: max(10, 20 + 100) x max(10, 20 + 40) = 120 x 60, centred on (100, 100).
    struct {
        int x, y;
        bool hit;
    } cases[] = {
        {40, 70, true}, {159, 129, true}, {39, 100, false}, {160, 100, false}, {100, 69, false}, {100, 130, false},
    };
    for (auto& c : cases) EXPECT_EQ(s->hit(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(SliderTest, FillShowsAPartGrowingWithTheValueAndTheKnobFollows)
{
    bScreen screen;
    bScreenSlider* s = screen.addSliderBar(5, 100, 50, String(), image("f.png", 100, 10, 0xFF00FF00u), 100, 0);
    s->m_knob.load(image("k.png", 10, 10, 0xFFFF0000u), String(), false);
    bPainter painter(nullptr, 200, 100);
    struct {
        float value;
        int fillEnd;
        int knobLeft;
    } cases[] = {
        {0.0f, 50, 45}, {0.25f, 75, 70}, {0.5f, 100, 95}, {1.0f, 150, 145}, {0.0f, 50, 45},
    };
    clock.advance(bScreenSlider::REFUSE_WINDOW_MS);  // past the window after construction
    for (auto& c : cases) {
        painter.fill(static_cast<int>(0xFF000000u));
        s->setValue(c.value);
        s->paint(painter, 0, 0);
        std::vector<uint32_t> fillRow, knobRow;
        // Row 45 holds the fill only (the knob spans rows 45..54 too, so look at row 45 left of it).
        ASSERT_EQ(painter.m_canvas->ReadPixels(Osp::Graphics::Rectangle(0, 45, 200, 1), fillRow), 0u);
        int green = 0, firstRed = -1;
        for (int x = 0; x < 200; ++x) {
            if (fillRow[x] == 0xFF00FF00u) ++green;
            if (fillRow[x] == 0xFFFF0000u && firstRed < 0) firstRed = x;
        }
        EXPECT_EQ(firstRed, c.knobLeft) << c.value;
        // The green run starts at 50; the knob covers 10 columns of it when inside.
        int covered = std::max(0, std::min(c.fillEnd, c.knobLeft + 10) - std::max(50, c.knobLeft));
        EXPECT_EQ(green, c.fillEnd - 50 - covered) << c.value;
    }
}

}  // namespace
