// Partial repaints of the remote with its shipped skin: after every step of a
// session (reports of every kind, taps, drags, a held button, a question box)
// the frame on the screen and the frame shown by the display equal, byte for
// byte, a whole repaint of the same state; a change that changes nothing on
// the screen repaints nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/bApp.h"
#include "graphics/bPainter.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/HeadlessDisplay.h"
#include "remote/myForm.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenSlider.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/NetLoop.h"

using Osp::Base::String;

namespace {

class RepaintTest : public zimtest::ManualClockTest {
protected:
    void SetUp() override
    {
        ManualClockTest::SetUp();
        auto& p = Osp::Device::profile();
        p.resDir = std::string(ZIM_SOURCE_DIR) + "/res";
        p.headless = true;
        p.boxAnswer = Osp::Device::BoxAnswer::TIMEOUT;
        Osp::Device::screenBuffer().resize(480, 800);
        form = std::make_unique<myForm>();
        form->createSkin();
        form->m_started = true;  // no discovery: reports come straight to the form
        form->m_searchDelay = -1;
        clock.advance(1000);  // past the sliders' refusal window
    }

    void TearDown() override
    {
        form.reset();
        ManualClockTest::TearDown();
    }

    // A platform draw and present, as after a redraw request.
    void drawAndPresent()
    {
        form->OnDraw();
        display.present();
    }

    // The same state painted whole off the screen; the form's record of what
    // it painted is left as it was, so the next step repaints from it.
    std::vector<uint32_t> wholeRepaint()
    {
        const bScreen::RepaintSnapshot before = form->repaintSnapshot();
        bPainter painter(nullptr, 480, 800);
        form->repaintWholeNext();
        form->paintEvent(painter);
        Osp::Graphics::BufferInfo info;
        painter.m_canvas->Lock(info);
        std::vector<uint32_t> pixels(static_cast<const uint32_t*>(info.pPixels),
                                     static_cast<const uint32_t*>(info.pPixels) + 480 * 800);
        painter.m_canvas->Unlock();

        EXPECT_FALSE(form->repaintSnapshot() == before) << "the whole repaint went to another canvas";
        form->restoreRepaint(before);
        EXPECT_TRUE(form->repaintSnapshot() == before);
        return pixels;
    }

    // Draws, presents and compares; returns the pixels repainted.
    int64_t step(const std::string& what)
    {
        SCOPED_TRACE(what);
        drawAndPresent();
        const std::vector<uint32_t>& frame = Osp::Device::screenBuffer().pixels;
        const std::vector<uint32_t> whole = wholeRepaint();
        EXPECT_EQ(countDifferences(frame, whole), 0u) << what << ": the frame differs from a whole repaint";
        EXPECT_EQ(countDifferences(display.shownPixels(), frame), 0u) << what << ": the shown frame is stale";
        return form->repainted().area();
    }

    static size_t countDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size()) return a.size() + b.size();
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }

    void report(const char* line) { form->onMessage(String(line)); }
    void touch(int kind, int x, int y) { form->touchEvent(kind, info, x, y); }

    std::unique_ptr<myForm> form;
    Osp::Device::HeadlessDisplay display{Osp::Device::DisplayInput{}};
    Osp::Ui::TouchEventInfo info;
};

TEST_F(RepaintTest, EveryStepOfASessionEqualsAWholeRepaint)
{
    const int64_t frame = 480 * 800;
    EXPECT_EQ(step("first frame"), frame);

    report("media.app Player");
    step("app");
    report("media.title Some Artist - A Song With A Longer Name");
    step("title");
    report("media.pos 10 0:21 playing 3:30");
    step("position");
    report("media.pos 55.5 1:57 playing 3:30");
    const int64_t position = step("position moved");
    EXPECT_GT(position, 0);
    EXPECT_LT(position, frame / 10) << "a position report repaints its text and slider only";
    for (const char* line :
         {"media.volume 80", "media.volume 5", "media.speed 1", "media.shuffle 1", "media.repeat 1", "media.speed 0",
          "media.track 3", "media.shortlist 1 One\tTwo\tThree\tA track with a name far too long for its row\tFive",
          "media.shortlist 2 Two\tThree", "media.title NoDashHere", "media.title ", "media.pos 0", "media.repeat 0"}) {
        report(line);
        step(line);
    }

    // The same report again changes nothing on the screen.
    form->update();
    report("media.volume 5");
    EXPECT_FALSE(form->update());
    EXPECT_EQ(step("same volume"), 0);

    // Taps: pressed looks, a row of the list, the home button's toggle.
    const bScreenButton& play = *form->m_btnPlay;
    touch(TOUCH_PRESS, play.x(), play.y());
    step("play pressed");
    touch(TOUCH_RELEASE, play.x(), play.y());
    step("play released");
    touch(TOUCH_PRESS, 40, 460 + 32 + 5);
    step("second row");
    touch(TOUCH_RELEASE, 40, 460 + 32 + 5);
    step("row released");

    // A drag along the volume bar, then held still and lifted.
    const bScreenSlider& volume = *form->m_sliderVolume;
    const int vy = volume.y();
    int vx = volume.x() - 100;
    touch(TOUCH_PRESS, vx, vy);
    step("volume pressed");
    for (int i = 0; i < 6; ++i) {
        vx += 35;
        touch(TOUCH_MOVE, vx, vy);
        step("volume dragged");
    }
    touch(TOUCH_RELEASE, vx, vy);
    step("volume released");

    // Next held past the long press: its pressed look stays while it repeats.
    const bScreenButton& next = *form->m_btnNext;
    Osp::Base::Runtime::Timer timer;
    touch(TOUCH_PRESS, next.x(), next.y());
    clock.advance(600);
    form->timerEvent(timer);
    step("next held");
    touch(TOUCH_RELEASE, next.x(), next.y());
    step("next released");

    // A question box (laid over the frames shown while it is up) and after it.
    zimtest::settle();
    {
        bApp shell;
        form->controlCommand(myForm::ID_QUIT);
    }
    step("box closed");

    report("media.close");
    step("closed");
}

TEST_F(RepaintTest, AResizedScreenIsPaintedWhole)
{
    step("first frame");
    report("media.pos 30 1:00 playing 3:00");
    step("position");
    Osp::Device::screenBuffer().resize(480, 800);  // the buffer comes back black
    EXPECT_EQ(step("after the resize"), 480 * 800);
}

}  // namespace
