// Raw input to listener calls: long press, double press, keys, and the modal box.

#include "platform/device/EventLoop.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/internal/InputSink.h"
#include "tests/app/AppFixture.h"

using namespace zimtest;
using namespace Osp::Ui;
using Osp::Ui::Controls::MessageBox;

namespace {

// Puts a recording form into a frame as the current form, so that the deliver functions reach it.
// The frame is a member of this class and log belongs to the base, so the frame is destroyed first
// and a form that goes with it can still write its last entry.
class InputSinkTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        widget = new RecordingWidget(log);
        frame.AddControl(*widget);
        frame.SetCurrentForm(*widget);
        // Forgets what attaching the form logged, so that each test sees only its own input.
        log.clear();
    }
    // One raw step: a touch (D/M/U at x,y), a let-go where the finger is (R) or a pause of ms.
    struct Step {
        char what;
        int a;
        int b = 0;
    };
    // A pause moves the manual clock, so a long press that falls due during it is raised before
    // the next step. 'R' ignores its numbers, because the release takes the finger's last
    // position.
    void play(std::initializer_list<Step> steps)
    {
        for (const Step& s : steps) {
            switch (s.what) {
            case 'D': deliverTouch(TOUCH_PRESSED, s.a, s.b); break;
            case 'M': deliverTouch(TOUCH_MOVED, s.a, s.b); break;
            case 'U': deliverTouch(TOUCH_RELEASED, s.a, s.b); break;
            case 'R': releaseTouch(); break;
            case 'w': clock.advance(s.a); break;
            }
        }
    }
    Controls::Frame frame;
    RecordingWidget* widget = nullptr;
};

TEST_F(InputSinkTest, TouchSequences)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // Entries read "touch:kind,x,y", with kind 1 for a press, 2 a release, 3 a long press, 4 a
    // double press and 5 a move. The cases pin the limits from both sides. In "hold" the long
    // press comes at 799 + 1 = 800 ms after the press, at the moved position 12,22, and the
    // further 2000 ms do not repeat it. A second press counts as double after 300 ms but not 301,
    // and at 40 px away on an axis but not 41.
    const Case cases[] = {
        {"tap", {{'D', 10, 20}, {'w', 100}, {'U', 10, 20}}, {"touch:1,10,20", "touch:2,10,20"}},
        {"hold",
         {{'D', 10, 20}, {'w', 799}, {'M', 12, 22}, {'w', 1}, {'w', 2000}, {'U', 12, 22}},
         {"touch:1,10,20", "touch:5,12,22", "touch:3,12,22", "touch:2,12,22"}},
        {"drag cancels hold",
         {{'D', 10, 20}, {'M', 100, 20}, {'w', 1000}, {'U', 100, 20}},
         {"touch:1,10,20", "touch:5,100,20", "touch:2,100,20"}},
        {"double",
         {{'D', 50, 50}, {'U', 50, 50}, {'w', 300}, {'D', 60, 45}, {'U', 60, 45}},
         {"touch:1,50,50", "touch:2,50,50", "touch:1,60,45", "touch:4,60,45", "touch:2,60,45"}},
        {"too slow for double",
         {{'D', 50, 50}, {'U', 50, 50}, {'w', 301}, {'D', 50, 50}, {'U', 50, 50}},
         {"touch:1,50,50", "touch:2,50,50", "touch:1,50,50", "touch:2,50,50"}},
        {"too far for double",
         {{'D', 50, 50}, {'U', 50, 50}, {'D', 91, 50}, {'U', 91, 50}},
         {"touch:1,50,50", "touch:2,50,50", "touch:1,91,50", "touch:2,91,50"}},
        {"40 px away on both axes is still double",
         {{'D', 50, 50}, {'U', 50, 50}, {'D', 10, 90}, {'U', 10, 90}},
         {"touch:1,50,50", "touch:2,50,50", "touch:1,10,90", "touch:4,10,90", "touch:2,10,90"}},
        {"41 px down is too far",
         {{'D', 50, 50}, {'U', 50, 50}, {'D', 50, 91}, {'U', 50, 91}},
         {"touch:1,50,50", "touch:2,50,50", "touch:1,50,91", "touch:2,50,91"}},
        {"third press starts anew",
         {{'D', 5, 5}, {'U', 5, 5}, {'D', 5, 5}, {'U', 5, 5}, {'D', 5, 5}, {'U', 5, 5}},
         {"touch:1,5,5", "touch:2,5,5", "touch:1,5,5", "touch:4,5,5", "touch:2,5,5", "touch:1,5,5", "touch:2,5,5"}},
        {"stray move and release", {{'M', 1, 1}, {'U', 1, 1}, {'R', 0}}, {}},
        {"move in place raises nothing",
         {{'D', 10, 20}, {'M', 10, 20}, {'M', 11, 20}, {'M', 11, 20}, {'U', 11, 20}},
         {"touch:1,10,20", "touch:5,11,20", "touch:2,11,20"}},
        {"let go where it is",
         {{'D', 10, 20}, {'M', 30, 40}, {'R', 0}, {'U', 30, 40}},
         {"touch:1,10,20", "touch:5,30,40", "touch:2,30,40"}},
    };
    for (const Case& c : cases) {
        // Touch state and the clock are settled before the log is emptied, so nothing from the
        // case before can show up in this one.
        resetInput();
        clock.advance(1000);  // no double press across cases
        log.clear();
        // play() takes an initializer list, which a vector cannot become, so the steps go in one
        // at a time.
        for (const Step& s : c.steps) play({s});
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

// Entries read "key:kind,key", with kind 17 for a press, 18 a release and 19 a long press. The
// first key is held for the full time and gives 17, 19, 18; the second is let go 1 ms early and
// gives only 17, 18.
TEST_F(InputSinkTest, KeysPressReleaseAndLongPress)
{
    deliverKey(KEY_SIDE_UP, true);
    deliverKey(KEY_SIDE_UP, true);  // auto-repeat is not a new press
    clock.advance(PLATFORM_LONG_PRESS_MS);
    deliverKey(KEY_SIDE_UP, false);
    deliverKey(KEY_SIDE_DOWN, true);
    clock.advance(PLATFORM_LONG_PRESS_MS - 1);
    deliverKey(KEY_SIDE_DOWN, false);
    // Enough time for a long press timer that outlived the release to fire and spoil the expected
    // list.
    clock.advance(PLATFORM_LONG_PRESS_MS);
    deliverKey(KEY_CAMERA, false);  // a release without a press
    std::vector<std::string> expected = {"key:17,1", "key:19,1", "key:18,1", "key:17,2", "key:18,2"};
    EXPECT_EQ(log, expected);
}

TEST_F(InputSinkTest, DisabledOrReplacedFormGetsNothing)
{
    widget->SetEnabled(false);
    play({{'D', 1, 1}, {'U', 1, 1}});
    deliverKey(KEY_CAMERA, true);
    EXPECT_TRUE(log.empty());
    widget->SetEnabled(true);
    // Lets go of the key pressed while the form was disabled. Whatever this logs is cleared below
    // and not checked.
    deliverKey(KEY_CAMERA, false);
    // The widget pointer must not be used after this; the input side has to forget the form as
    // well, which the next check confirms.
    frame.RemoveControl(*widget);
    EXPECT_EQ(inputForm(), nullptr);
    log.clear();
    // The pause is longer than a long press, so a timer started without a form would be noticed
    // too.
    play({{'D', 1, 1}, {'w', 1000}, {'U', 1, 1}});
    EXPECT_TRUE(log.empty());
}

TEST_F(InputSinkTest, BoxTakesTheInputWhileItIsUp)
{
    Osp::Device::profile().headless = false;  // answered by input, not by policy
    struct Case {
        Controls::MessageBoxStyle style;
        std::function<void()> answer;
        int expected;
    };
    // Down and up at the centres of two buttons of the box that is up.
    auto tap = [](int down, int up) {
        // The indices are captured by value, because this runs from the event loop long after
        // tap() has returned. The box is looked up at that moment too, since it does not exist yet
        // when the table is built.
        return [down, up] {
            MessageBox* box = MessageBox::GetActive();
            ASSERT_NE(box, nullptr);
            auto centre = [box](int i) {
                auto r = box->GetButtonBounds(i);
                return Osp::Graphics::Point(r.x + r.width / 2, r.y + r.height / 2);
            };
            deliverTouch(TOUCH_PRESSED, centre(down).x, centre(down).y);
            deliverTouch(TOUCH_RELEASED, centre(up).x, centre(up).y);
            // Without this a tap that gives no answer would leave ShowAndWait waiting. In the last
            // case, pressed on button 0 and released on button 1, the result is 4; a 3 would mean
            // that the press alone had answered.
            deliverKey(KEY_NO, true);  // ends the box when the tap did not
        };
    };
    const Case cases[] = {
        {Controls::MSGBOX_STYLE_YESNO, [] { deliverKey(KEY_YES, true); }, 3},
        {Controls::MSGBOX_STYLE_YESNO, [] { deliverKey(KEY_NO, true); }, 4},
        {Controls::MSGBOX_STYLE_OKCANCEL, [] { deliverKey(KEY_OK, true); }, 1},
        {Controls::MSGBOX_STYLE_OKCANCEL, [] { deliverKey(KEY_NO, true); }, 2},
        {Controls::MSGBOX_STYLE_YESNOCANCEL, tap(2, 2), 2},
        {Controls::MSGBOX_STYLE_CANCELTRYCONTINUE, tap(1, 1), 6},
        {Controls::MSGBOX_STYLE_YESNO, tap(0, 1), 4},  // slid off the button: no answer by touch
    };
    for (const Case& c : cases) {
        MessageBox box;
        ASSERT_EQ(box.Construct("Q", "Sure?", c.style, 0), Osp::Base::E_SUCCESS);
        // Posted before the box is shown, because ShowAndWait does not return until there is an
        // answer and runs the posted work while it waits.
        Osp::Device::EventLoop::instance().post(c.answer);
        // No case expects -1, so a result that was never written fails the comparison.
        int result = -1;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(box.ShowAndWait(result), Osp::Base::E_SUCCESS);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expected);
    }
    // The last repaint may still be waiting in the loop. Seven boxes must leave exactly seven
    // "paint" entries, and any touch or key entry would break the match.
    drain();
    // The form saw none of the input, and repainted after each box.
    EXPECT_EQ(log, std::vector<std::string>(std::size(cases), "paint"));
}

}  // namespace
