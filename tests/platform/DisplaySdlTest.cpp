#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/SdlDisplay.h"
#include "platform/device/display/SdlKeyMap.h"
#include "platform/ui/KeyCode.h"
#include "platform/uix/internal/SensorHub.h"

using namespace Osp::Device;
using Osp::Ui::TouchStatus;

namespace {

struct Events {
    std::vector<std::string> log;
    // The callbacks hold a pointer to this object, so it has to be declared before the display
    // that uses them and must not move.
    DisplayInput input()
    {
        DisplayInput in;
        in.touch = [this](TouchStatus k, int x, int y) {
            const char* name = k == Osp::Ui::TOUCH_PRESSED ? "down" : k == Osp::Ui::TOUCH_MOVED ? "move" : "up";
            log.push_back(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
        };
        // Logged apart from "up", so a touch ended by lost focus can be told from a real release,
        // which has a position.
        in.releaseTouch = [this] { log.push_back("release"); };
        in.key = [this](int code, bool pressed) {
            log.push_back("key " + std::to_string(code) + (pressed ? " down" : " up"));
        };
        in.terminate = [this] { log.push_back("quit"); };
        return in;
    }
};

// Fields not set here are zero, the window id included, so tests that go through the queue have to
// fill that in. The default mouse 0 stands for a real mouse, unlike SDL_TOUCH_MOUSEID.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, not as pixels, so 0.5 is the middle and
// values outside 0 to 1 lie beyond the edge.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A repeat other than 0 marks a key-down that SDL makes while a key is held.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

class SdlDisplayEvents : public ::testing::Test {
protected:
    // Sets the frame to its default size, 480 x 800, which the expected coordinates below rely on.
    void SetUp() override { screenBuffer().resize(); }
    // Declared before the display, which is built from events.input(); members are built in the
    // order of declaration.
    Events events;
    SdlDisplay display{events.input()};
    void feed(const std::vector<SDL_Event>& list)
    {
        for (const SDL_Event& e : list) display.handleEvent(e);
    }
};

TEST(SdlKeyMap, DocumentedKeysAndNothingElse)
{
    struct Case {
        SDL_Keycode sdl;
        int code;
    };
    // Several keys share one code, so the table can't be turned round. Keys without a meaning,
    // such as A and Left, have to give KEY_INVALID instead of a neighbour's code.
    const Case cases[] = {
        {SDLK_PAGEUP, Osp::Ui::KEY_SIDE_UP},     {SDLK_F7, Osp::Ui::KEY_SIDE_UP},   {SDLK_UP, Osp::Ui::KEY_SIDE_UP},
        {SDLK_PAGEDOWN, Osp::Ui::KEY_SIDE_DOWN}, {SDLK_F8, Osp::Ui::KEY_SIDE_DOWN}, {SDLK_DOWN, Osp::Ui::KEY_SIDE_DOWN},
        {SDLK_F9, Osp::Ui::KEY_CAMERA},          {SDLK_c, Osp::Ui::KEY_CAMERA},     {SDLK_y, Osp::Ui::KEY_YES},
        {SDLK_RETURN, Osp::Ui::KEY_YES},         {SDLK_KP_ENTER, Osp::Ui::KEY_YES}, {SDLK_n, Osp::Ui::KEY_NO},
        {SDLK_ESCAPE, Osp::Ui::KEY_NO},          {SDLK_a, Osp::Ui::KEY_INVALID},    {SDLK_SPACE, Osp::Ui::KEY_CAMERA},
        {SDLK_LEFT, Osp::Ui::KEY_INVALID},
    };
    for (const Case& c : cases) EXPECT_EQ(keyCodeForSdlKey(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

TEST_F(SdlDisplayEvents, MouseLeftButtonDragsAndOtherMiceAreIgnored)
{
    // The right button and the motion before the press leave no trace. The move to (600, -40) is
    // held to the frame, giving (479, 0). SDL_TOUCH_MOUSEID marks mouse events that SDL makes up
    // from touches; passing them on would report a touch twice, as fingers have events of their
    // own.
    feed({mouseMotion(5, 5),  // not pressed: no move
          mouseButton(SDL_MOUSEBUTTONDOWN, 9, 9, SDL_BUTTON_RIGHT), mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200),
          mouseMotion(110, 200), mouseMotion(110, 200),  // passed on: the sink drops the second
          mouseMotion(600, -40),                         // off screen: on the edge
          mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          mouseButton(SDL_MOUSEBUTTONUP, 120, 210), mouseMotion(130, 210)});
    const std::vector<std::string> expected = {"down 100 200", "move 110 200", "move 110 200", "move 479 0",
                                               "up 120 210"};
    EXPECT_EQ(events.log, expected);
}

TEST_F(SdlDisplayEvents, OneFingerInLogicalCoordinates)
{
    // Fractions are scaled to 480 x 800: (0.5, 0.25) is (240, 200) and (0.75, 0.5) is (360, 400).
    // A press outside the frame is dropped, but a release outside is moved to the edge, 1.5
    // becoming 479, so that a touch which has begun also ends.
    feed({finger(SDL_FINGERDOWN, 1, -0.1f, 0.5f),  // in the letterbox bar: not a press
          finger(SDL_FINGERUP, 1, -0.1f, 0.5f), finger(SDL_FINGERDOWN, 2, 0.5f, 0.25f),
          finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f),  // a second finger is not followed
          finger(SDL_FINGERMOTION, 3, 0.2f, 0.2f), finger(SDL_FINGERMOTION, 2, 0.75f, 0.5f),
          finger(SDL_FINGERUP, 2, 1.5f, 0.5f)});
    const std::vector<std::string> expected = {"down 240 200", "move 360 400", "up 479 400"};
    EXPECT_EQ(events.log, expected);
}

TEST_F(SdlDisplayEvents, KeysQuitAndLostFocus)
{
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The repeated key-down and the unmapped Q give nothing. Focus is lost while the button is
    // still down, and no button-up follows, so the touch has to be released there or it would stay
    // pressed.
    feed({key(SDL_KEYDOWN, SDLK_PAGEUP), key(SDL_KEYDOWN, SDLK_PAGEUP, 1), key(SDL_KEYUP, SDLK_PAGEUP),
          key(SDL_KEYDOWN, SDLK_q), mouseButton(SDL_MOUSEBUTTONDOWN, 3, 4), focusLost, quit});
    const std::vector<std::string> expected = {"key 1 down", "key 1 up", "down 3 4", "release", "quit"};
    EXPECT_EQ(events.log, expected);
}

TEST_F(SdlDisplayEvents, AccelerometerUpdatesBecomeAccelerationSamples)
{
    auto& hub = Osp::Uix::SensorHub::instance();
    // The hub is shared, so a sample left by another test could otherwise be taken for the newest
    // one.
    hub.reset();
    display.accelerometer().listenTo(7);
    SDL_Event ours{};
    ours.type = SDL_SENSORUPDATE;
    ours.sensor.which = 7;
    ours.sensor.data[0] = 0.5f;
    ours.sensor.data[1] = -9.8f;
    ours.sensor.data[2] = 1.25f;
    // A copy from sensor 8 with a different x, fed last: if the id were not checked, 99 would be
    // the newest sample.
    SDL_Event other = ours;
    other.sensor.which = 8;
    other.sensor.data[0] = 99.0f;
    feed({ours, other});
    Osp::Uix::SensorData sample;
    ASSERT_TRUE(hub.newest(Osp::Uix::SENSOR_TYPE_ACCELERATION, sample));
    float x = 0, y = 0, z = 0;
    // The axes are read with the indexes 1 to 3, while SDL's data array starts at 0.
    sample.GetValue(1, x);
    sample.GetValue(2, y);
    sample.GetValue(3, z);
    EXPECT_EQ(x, 0.5f);  // the other sensor's update did not count
    EXPECT_EQ(y, -9.8f);
    EXPECT_EQ(z, 1.25f);
    EXPECT_TRUE(events.log.empty());
    hub.reset();
}

// A real window without a desktop: SDL's offscreen driver, software rendering
// into a plain framebuffer (no GL driver to load, or leak).
void useOffscreenDriver()
{
    // Hints count when SDL starts its video and creates the renderer, so this has to be called
    // before open().
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// A real window on SDL's offscreen driver, so it runs without a desktop.
TEST(SdlDisplayWindow, OpensPresentsAndMapsResizedInputToLogical)
{
    useOffscreenDriver();
    screenBuffer().resize();
    Events events;
    SdlDisplay display(events.input());
    if (!display.open()) {
        // The hints apply to the whole process, so they are reset on the way out of a skipped test
        // too.
        SDL_ResetHints();
        GTEST_SKIP() << "no SDL video driver";
    }
    EXPECT_TRUE(display.open());  // opening again keeps the window

    screenBuffer().pixels[0] = 0xFF0000FFu;
    display.present();
    EXPECT_EQ(display.shownPixels()[0], 0xFF0000FFu);

    // Twice as wide: the frame is centred with 240-pixel bars on both sides.
    SDL_Window* window = display.window();
    ASSERT_NE(window, nullptr);
    // At 960 x 800 the height allows no enlargement, so the frame stays 480 wide with (960 - 480)
    // / 2 = 240 on each side. Window x 300 is therefore 60 in the frame.
    SDL_SetWindowSize(window, 960, 800);
    // Lets the display take in the new size before any input is mapped with it.
    display.pollInput();
    SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, 300, 100);
    // The event names its window, as real input from SDL does.
    down.button.windowID = SDL_GetWindowID(window);
    SDL_Event up = mouseButton(SDL_MOUSEBUTTONUP, 300, 100);
    up.button.windowID = down.button.windowID;
    // SDL copies the event into its queue, so the local variable need not live until the poll.
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    display.pollInput();
    EXPECT_EQ(events.log, (std::vector<std::string>{"down 60 100", "up 60 100"}));

    display.close();
    SDL_ResetHints();
}

// Presents that upload and render only what changed still leave the window
// showing the whole frame as it is.
TEST(SdlDisplayWindow, PartialPresentsShowTheWholeFrame)
{
    useOffscreenDriver();
    FrameBuffer& fb = screenBuffer();
    fb.resize();
    // Gives neighbouring pixels different colours, so a shifted or missing part shows up in the
    // comparison. Alpha is forced to FF so that the pixels read back can match exactly.
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
    Events events;
    SdlDisplay display(events.input());
    if (!display.open()) {
        SDL_ResetHints();
        GTEST_SKIP() << "no SDL video driver";
    }
    // Shows the whole frame once, so that the presents in the loop have just their own rectangle
    // left to upload.
    display.present();
    // The last change is the bottom row at full width, where an edge that is off by one would
    // show.
    const Osp::Graphics::Rectangle changes[] = {{10, 10, 30, 20}, {400, 700, 50, 60}, {0, 799, 480, 1}};
    for (const auto& r : changes) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                fb.pixels[static_cast<size_t>(y) * fb.width + x] = 0xFFFF0000u + x;
        // The pixels are written directly and not through a canvas, so the damage has to be added
        // by hand.
        fb.damage.add(r);
        display.present();
        // Exactly the changed area: 600, 3000 and then 480 pixels. Damage still kept from the
        // present before would make the second count 3600.
        EXPECT_EQ(display.lastPresentedPixels(), static_cast<int64_t>(r.width) * r.height);
    }
    std::vector<uint32_t> shown(fb.pixels.size());
    SDL_Renderer* renderer = SDL_GetRenderer(display.window());
    // Reads back what the renderer really holds, apart from the display's own record in
    // shownPixels(). The last argument is the length of a row in bytes, four per pixel.
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), fb.width * 4), 0);
    EXPECT_TRUE(shown == fb.pixels);
    EXPECT_TRUE(display.shownPixels() == fb.pixels);
    display.close();
    SDL_ResetHints();
}

// Input queued from another thread ends the loop's wait at once: one turn
// that would otherwise sleep for its whole budget delivers the tap.
TEST(SdlDisplayWindow, QueuedInputWakesTheEventLoop)
{
    useOffscreenDriver();
    screenBuffer().resize();
    // A timer left over from another test could end the wait and hide a missing wake-up.
    Osp::Device::EventLoop::instance().reset();
    Events events;
    SdlDisplay display(events.input());
    if (!display.open()) {
        SDL_ResetHints();
        GTEST_SKIP() << "no SDL video driver";
    }
    // Takes the events that opening the window queued, so they can't end the wait in place of the
    // tap.
    display.pollInput();
    SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20);
    down.button.windowID = SDL_GetWindowID(display.window());
    std::thread pusher([&] {
        // Gives the main thread time to enter its wait, so that the push comes from outside while
        // the loop sleeps.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_PushEvent(&down);
    });
    // No timer and no idle hook: only the wake-up can end this wait early.
    Osp::Device::EventLoop::instance().runOnce(20000);
    // The thread uses the local event by reference, so it has to finish before this scope ends.
    pusher.join();
    EXPECT_EQ(events.log, (std::vector<std::string>{"down 10 20"}));

    display.close();
    Osp::Device::EventLoop::instance().reset();
    SDL_ResetHints();
}

// An idle window sleeps between the loop's timer ticks: SDL's own poll
// markers and an empty queue are no reason to wake. Counted, not timed: a
// spinning loop turns thousands of times in the same second.
TEST(SdlDisplayWindow, AnIdleWindowLetsTheLoopSleep)
{
    useOffscreenDriver();
    screenBuffer().resize();
    EventLoop& loop = EventLoop::instance();
    loop.reset();
    Events events;
    SdlDisplay display(events.input());
    if (!display.open()) {
        SDL_ResetHints();
        GTEST_SKIP() << "no SDL video driver";
    }
    // As the application runs: input read before every wait, a 100 ms tick.
    loop.setIdleHook([&] { display.pollInput(); });
    std::function<void()> tick = [&] { loop.addTimer(100, tick); };
    tick();
    bool done = false;
    loop.addTimer(1000, [&] { done = true; });
    const unsigned long long before = loop.wakeups();
    while (!done) loop.runOnce(1000);
    const unsigned long long turns = loop.wakeups() - before;
    EXPECT_LT(turns, 50u);
    EXPECT_GE(turns, 5u);  // the ticks themselves did wake it
    EXPECT_TRUE(events.log.empty());

    display.close();
    loop.reset();
    SDL_ResetHints();
}

}  // namespace
