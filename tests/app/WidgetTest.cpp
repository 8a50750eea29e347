// The form base: construction flags, event routing, timer, drawing, style operations.

#include "graphics/bFont.h"
#include "graphics/bPainter.h"
#include "platform/device/EventLoop.h"
#include "platform/ui/Frame.h"
#include "tests/app/AppFixture.h"

using namespace zimtest;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;
using Osp::Base::String;

namespace {

using WidgetTest = AppTest;

// Puts forms through the calls the platform would make and checks how they answer. Raise calls
// stand for keys, touches and rotation, advancing the manual clock fires timers, and drain
// delivers queued redraws. The handlers of RecordingWidget write one text line per call into the
// fixture's log, and the tests compare that log or count its lines. Since it is shared by all
// forms of a test, and a dying form writes to it too, it is cleared before a step whose output is
// checked alone.
TEST_F(WidgetTest, ConstructionFlagsSetStyleOrientationAndListeners)
{
    struct Case {
        long flags;
        const char* title;
        unsigned long style;
        Orientation orientation;
    };
    // A title adds 0x1 to the style, and ordinary flags pass through: 0x2, 0x10, 0x20 and 0x40
    // make 0x72. The bits 0x10000 and 0x20000 choose the orientation and are taken out of the
    // style; 0x30000 sets both.
    const Case cases[] = {
        {0, "", 0x0, ORIENTATION_PORTRAIT},
        {0, "Remote", 0x1, ORIENTATION_PORTRAIT},
        {0x2 | 0x10 | 0x20 | 0x40, "", 0x72, ORIENTATION_PORTRAIT},
        {0x10000, "", 0x0, ORIENTATION_LANDSCAPE},
        {0x30000, "", 0x0, ORIENTATION_AUTOMATIC_FOUR_DIRECTION},  // automatic wins
        {0x40000 | 0x8000, "", 0x8000, ORIENTATION_PORTRAIT},      // others pass or vanish
    };
    for (const Case& c : cases) {
        RecordingWidget w(log, c.flags, c.title);
        EXPECT_EQ(w.GetFormStyle(), c.style) << std::hex << c.flags;
        EXPECT_EQ(w.GetOrientation(), c.orientation) << std::hex << c.flags;
        if (*c.title) {
            EXPECT_EQ(w.GetTitleText(), String(c.title));
            EXPECT_EQ(w.GetTitleTextHorizontalAlignment(), ALIGNMENT_CENTER);
        }
    }
    // Listening follows the flags: only listened keys reach controlCommand.
    RecordingWidget keys(log, 0x10 | 0x40);
    // The action ids set here are the numbers controlCommand receives, hence "command:0" and
    // "command:2" below.
    keys.SetSoftkeyActionId(SOFTKEY_0, 0);
    keys.SetOptionkeyActionId(2);
    log.clear();
    keys.RaiseSoftkey(SOFTKEY_0);
    keys.RaiseOptionkey();
    EXPECT_EQ(log, (std::vector<std::string>{"command:0", "command:2"}));
}

TEST_F(WidgetTest, ListenerCallsBecomeHandlerCodes)
{
    RecordingWidget w(log, 0x20000);
    const Osp::Graphics::Point start(3, 4);
    const Osp::Graphics::Point p(120, 640);
    struct TouchCase {
        TouchStatus status;
        const char* expected;
    };
    // The handler gets a code from 1 to 7 for the kind of touch, followed by x and y.
    const TouchCase touches[] = {
        {TOUCH_PRESSED, "touch:1,120,640"},      {TOUCH_RELEASED, "touch:2,120,640"},
        {TOUCH_LONG_PRESSED, "touch:3,120,640"}, {TOUCH_DOUBLE_PRESSED, "touch:4,120,640"},
        {TOUCH_MOVED, "touch:5,120,640"},        {TOUCH_FOCUS_IN, "touch:6,120,640"},
        {TOUCH_FOCUS_OUT, "touch:7,120,640"},
    };
    for (const TouchCase& c : touches) {
        log.clear();
        w.RaiseTouch(c.status, start, p);  // the current point, not the start
        EXPECT_EQ(log, std::vector<std::string>{c.expected});
    }
    struct KeyCase {
        KeyStatus status;
        const char* expected;
    };
    // The three key states become the codes 17, 18 and 19; the 5 after the comma is the camera
    // key.
    for (const KeyCase& c :
         {KeyCase{KEY_PRESSED, "key:17,5"}, KeyCase{KEY_RELEASED, "key:18,5"}, KeyCase{KEY_LONGPRESSED, "key:19,5"}}) {
        log.clear();
        w.RaiseKey(c.status, KEY_CAMERA);
        EXPECT_EQ(log, std::vector<std::string>{c.expected});
    }
    struct RotateCase {
        int status;
        int degrees;
    };
    // Statuses 1 to 4 give (status - 1) * 90 degrees, so 4 gives 270. Values outside that range,
    // here 0 and 9, count as upright.
    const RotateCase rotations[] = {{1, 0}, {2, 90}, {3, 180}, {4, 270}, {0, 0}, {9, 0}};
    for (const RotateCase& c : rotations) {
        log.clear();
        w.RaiseOrientation(static_cast<OrientationStatus>(c.status));
        EXPECT_EQ(log, std::vector<std::string>{"rotate:" + std::to_string(c.degrees)}) << c.status;
    }
}

TEST_F(WidgetTest, InitialisingAndTerminatingResults)
{
    RecordingWidget ok(log);
    RecordingWidget refusing(log);
    // A form that refuses creation makes OnInitializing return the failure code 0x80000000, yet it
    // can still be terminated and its close handler runs.
    refusing.createResult = false;
    EXPECT_EQ(ok.OnInitializing(), Osp::Base::E_SUCCESS);
    EXPECT_EQ(refusing.OnInitializing(), 0x80000000UL);
    EXPECT_EQ(refusing.OnTerminating(), Osp::Base::E_SUCCESS);
    EXPECT_EQ(log.back(), "close");
}

TEST_F(WidgetTest, SetTimerStartsAtLeastTenMillisecondsOrStops)
{
    struct Case {
        int ms;
        bool running;
        long long firesAfter;
    };
    // An interval of 5 ms is raised to 10 before it first fires. Zero and negative values start
    // nothing.
    const Case cases[] = {{5, true, 10}, {10, true, 10}, {250, true, 250}, {0, false, 0}, {-3, false, 0}};
    for (const Case& c : cases) {
        // The form of the round before wrote "destroyed" when it went out of scope; left in the
        // log, that line would fail the checks for an empty one.
        log.clear();
        RecordingWidget w(log);
        w.setTimer(c.ms);
        EXPECT_EQ(w.m_timerRunning, c.running) << c.ms;
        EXPECT_EQ(w.m_timerInterval, c.running ? c.ms : c.ms);
        if (!c.running) {
            clock.advance(1000);
            EXPECT_TRUE(log.empty()) << c.ms;
            continue;
        }
        // Stopping one millisecond short and then adding it pins the moment: for 250 ms nothing
        // happens at 249 and the timer fires at 250.
        clock.advance(c.firesAfter - 1);
        EXPECT_TRUE(log.empty()) << c.ms;
        clock.advance(1);
        EXPECT_EQ(log, std::vector<std::string>{"timer"}) << c.ms;
        EXPECT_FALSE(w.m_timerRunning);  // the default handler returns 0: fires once
    }
}

TEST_F(WidgetTest, TimerHandlerResultKeepsChangesOrStopsTheInterval)
{
    RecordingWidget w(log);
    // -1 keeps 100 ms, 250 switches, 0 stops.
    w.timerResults = {-1, 250, -1, 0};
    long long start = clock.nowMs();
    std::vector<long long> firedAt;
    w.setTimer(100);
    // Steps of 10 ms divide every interval used, so the recorded times are exact. The limit of 200
    // steps, 2000 ms, ends the loop even if the timer fails to stop.
    for (int i = 0; i < 200 && w.m_timerRunning; ++i) {
        size_t before = log.size();
        clock.advance(10);
        if (log.size() > before) firedAt.push_back(clock.nowMs() - start);
    }
    // Results are used one per firing: -1 at 100 leads to 200, where 250 leads to 450, -1 keeps
    // that up to 700, and 0 ends it there.
    EXPECT_EQ(firedAt, (std::vector<long long>{100, 200, 450, 700}));
    EXPECT_EQ(w.m_timerInterval, 0);
    EXPECT_FALSE(w.m_timerRunning);
    clock.advance(1000);
    EXPECT_EQ(log.size(), 4u);
    // A later setTimer starts it again.
    w.timerResults = {0};
    w.setTimer(30);
    clock.advance(30);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(WidgetTest, StopTimerAndRestartFromTheHandler)
{
    RecordingWidget w(log);
    w.setTimer(50);
    w.stopTimer();
    EXPECT_EQ(w.m_timerInterval, 0);
    EXPECT_FALSE(w.m_timerRunning);
    clock.advance(500);
    EXPECT_TRUE(log.empty());

    // A handler that restarts the timer itself must not leave a second, untracked one.
    struct Restarting : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        // Restarts the timer from inside its own event and then returns -1, so the interval set by
        // setTimer stays in force.
        int timerEvent(Osp::Base::Runtime::Timer& t) override
        {
            RecordingWidget::timerEvent(t);
            setTimer(40);
            return -1;
        }
    } r(log);
    r.setTimer(20);
    // The firings fall at 20, 60 and 100 ms, three in all. A leftover timer would raise the count,
    // here or in the 400 ms after stopTimer, which could not reach it.
    clock.advance(20 + 40 + 40);
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer"), 3);
    r.stopTimer();
    clock.advance(400);
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer"), 3);
}

TEST_F(WidgetTest, ForeignTimersReachTheHandlerWithoutTouchingTheFormTimer)
{
    RecordingWidget w(log);
    // If this result were applied to the form's own timer, the interval would become 500 and the
    // timer would run; both checks at the end rule that out.
    w.timerResults = {500};
    Osp::Base::Runtime::Timer other;
    // The form is the listener of this timer. It is declared first, so the timer is destroyed
    // before the form it calls.
    other.Construct(w);
    other.Start(5);
    clock.advance(5);
    EXPECT_EQ(log, std::vector<std::string>{"timer"});
    EXPECT_EQ(w.m_timerInterval, 0);
    EXPECT_FALSE(w.m_timerRunning);
}

TEST_F(WidgetTest, DrawingCreatesThePainterOnceAndResetsTheSecondFont)
{
    struct FontPicker : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        // Leaves the painter pointing at a font owned by the form, so that the check for a null
        // m_font2 afterwards shows the draw itself cleared it.
        void paintEvent(bPainter& p) override
        {
            RecordingWidget::paintEvent(p);
            p.setFont2(&small);
        }
        bFont small{12, false, false};
    } w(log);
    EXPECT_EQ(w.m_painter, nullptr);
    w.invalidate();
    w.invalidate();  // coalesced into one draw
    // invalidate only marks the form and queues the draw; nothing is painted until drain runs the
    // queue.
    EXPECT_TRUE(w.m_redrawPending);
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"paint"});
    EXPECT_FALSE(w.m_redrawPending);
    ASSERT_NE(w.m_painter, nullptr);
    bPainter* first = w.m_painter;
    EXPECT_EQ(first->m_font2, nullptr);
    EXPECT_EQ(first->m_width, w.width());
    EXPECT_EQ(first->m_height, w.height());
    w.Draw();  // every platform draw paints, asked for or not
    EXPECT_EQ(w.m_painter, first);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(WidgetTest, APaintlessPainterOnlyClearsThePendingFlag)
{
    RecordingWidget w(log);
    w.Draw();
    // The painter has to exist before done can be called on it, hence the direct Draw first. The
    // next draw then skips the paint handler but must still lower the flag.
    w.m_painter->done();
    w.invalidate();
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"paint"});  // only the first draw painted
    EXPECT_FALSE(w.m_redrawPending);
}

TEST_F(WidgetTest, ARedrawOfADeletedFormIsDropped)
{
    auto* w = new RecordingWidget(log);
    w->invalidate();
    // Deleted while its redraw is still queued. The only log line is the one from the destructor,
    // so drain did not call into the freed form.
    delete w;
    drain();
    EXPECT_EQ(log, std::vector<std::string>{"destroyed"});
}

TEST_F(WidgetTest, StyleOperations)
{
    RecordingWidget w(log);
    w.setTitle("Now playing");
    EXPECT_EQ(w.GetFormStyle(), 0x1u);
    EXPECT_EQ(w.GetTitleText(), String("Now playing"));
    w.setTitle("Paused");  // the bar is there already: only the text changes
    EXPECT_EQ(w.GetFormStyle(), 0x1u);
    EXPECT_EQ(w.GetTitleText(), String("Paused"));
    w.setTitle("");
    EXPECT_EQ(w.GetFormStyle(), 0x0u);

    w.setIndicator(1);
    EXPECT_TRUE(w.HasIndicator());
    // Two calls with -1 leave the indicator as it was, shown; 0 removes it.
    w.setIndicator(-1);
    w.setIndicator(-1);
    EXPECT_TRUE(w.HasIndicator());
    w.setIndicator(0);
    EXPECT_FALSE(w.HasIndicator());

    // Even when asked to hide a key that was not shown, setOptionkey gives it the action id 2.
    w.setOptionkey(false);
    EXPECT_EQ(w.GetOptionkeyActionId(), 2);
    EXPECT_FALSE(w.HasOptionkey());
    w.setOptionkey(true);
    log.clear();
    w.RaiseOptionkey();
    EXPECT_EQ(log, std::vector<std::string>{"command:2"});
    w.setOptionkey(false);
    log.clear();
    // With the key hidden, raising it reaches no handler, as its listener is gone too.
    w.RaiseOptionkey();
    EXPECT_TRUE(log.empty());
}

TEST_F(WidgetTest, SoftkeysActOnKeyZeroOrOne)
{
    struct Case {
        int key;
        Softkey softkey;
        const char* command;
    };
    // Key 0 is the first softkey and any other number here, 7 and -1 included, lands on the second
    // and sends command 1.
    for (const Case& c : {Case{0, SOFTKEY_0, "command:0"}, Case{1, SOFTKEY_1, "command:1"},
                          Case{7, SOFTKEY_1, "command:1"}, Case{-1, SOFTKEY_1, "command:1"}}) {
        RecordingWidget w(log);
        w.setSoftkey(c.key, "Menu");
        w.setSoftkey(c.key, "Back");  // a key already shown takes the new text
        EXPECT_TRUE(w.HasSoftkey(c.softkey)) << c.key;
        EXPECT_EQ(w.GetSoftkeyText(c.softkey), String("Back"));
        log.clear();
        w.RaiseSoftkey(c.softkey);
        EXPECT_EQ(log, std::vector<std::string>{c.command}) << c.key;

        // A disabled softkey stays in place but sends nothing.
        w.enableSoftkey(c.key, false);
        log.clear();
        w.RaiseSoftkey(c.softkey);
        EXPECT_TRUE(log.empty());
        // Enabled again so that the silence checked below comes from removing the key, not from
        // its being disabled.
        w.enableSoftkey(c.key, true);

        // An empty text removes the softkey.
        w.setSoftkey(c.key, "");
        EXPECT_FALSE(w.HasSoftkey(c.softkey));
        log.clear();
        w.RaiseSoftkey(c.softkey);
        EXPECT_TRUE(log.empty()) << c.key;
    }
}

TEST_F(WidgetTest, SetFocusShowsEnablesAndFocuses)
{
    RecordingWidget w(log);
    // Hidden and disabled beforehand, so the checks show that setFocus changes both states itself.
    w.SetShowState(false);
    w.SetEnabled(false);
    w.setFocus();
    EXPECT_TRUE(w.GetShowState());
    EXPECT_TRUE(w.IsEnabled());
    EXPECT_TRUE(w.HasFocus());
}

}  // namespace
