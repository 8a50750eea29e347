/*
 * Checks timers, the one-shot Timer class and posted work on the event loop. The fixture's manual
 * clock fires due timers while it is advanced, so the tests need no real waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/Runtime.h"
#include "tests/support/DeviceTest.h"

using namespace Osp::Device;

class EventLoopTest : public zimtest::DeviceTest {};

TEST_F(EventLoopTest, ManualClockFiresDueTimersInOrder)
{
    std::vector<int> fired;
    auto& loop = EventLoop::instance();
    loop.addTimer(30, [&] { fired.push_back(30); });
    loop.addTimer(10, [&] {
        fired.push_back(10);
        // Due at 10 + 5 = 15, counted from the moment the outer timer fires, so it still runs
        // within the same advance of 29.
        loop.addTimer(5, [&] { fired.push_back(15); });
    });
    int cancelled = loop.addTimer(20, [&] { fired.push_back(20); });
    loop.cancelTimer(cancelled);
    clock.advance(29);
    EXPECT_EQ(fired, (std::vector<int>{10, 15}));
    clock.advance(1);
    EXPECT_EQ(fired, (std::vector<int>{10, 15, 30}));
}

struct Counter : Osp::Base::Runtime::ITimerEventListener {
    int n = 0;
    void OnTimerExpired(Osp::Base::Runtime::Timer&) override { ++n; }
};

TEST_F(EventLoopTest, TimerIsOneShotAndCancellable)
{
    Counter c;
    Osp::Base::Runtime::Timer t;
    t.Construct(c);
    EXPECT_EQ(t.Start(100), Osp::Base::E_SUCCESS);
    // A timer that is already running refuses a second start.
    EXPECT_NE(t.Start(100), Osp::Base::E_SUCCESS);
    // Two and a half periods pass, yet the count stays at 1.
    clock.advance(250);
    EXPECT_EQ(c.n, 1);
    EXPECT_FALSE(t.IsRunning());
    t.Start(10);
    t.Cancel();
    clock.advance(50);
    EXPECT_EQ(c.n, 1);
}

TEST_F(EventLoopTest, PostedWorkRunsOnTheNextTurn)
{
    int n = 0;
    EventLoop::instance().post([&] { ++n; });
    // Posting must not run the work on the spot; it waits for runOnce.
    EXPECT_EQ(n, 0);
    EventLoop::instance().runOnce(0);
    EXPECT_EQ(n, 1);
}
