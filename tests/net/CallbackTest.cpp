/*
 * Checks that bCaller hands an event only to the receiver set at that moment, and that bSemaphore
 * can be locked and unlocked repeatedly, or excludes nobody when its platform semaphore was not
 * created.
 */
#include <gtest/gtest.h>

#include "net/bSemaphore.h"
#include "tests/net/NetFixture.h"

using zimtest::Recorder;

TEST(CallbackTest, EventsReachOnlyTheReceiverLastSet)
{
    bCaller emitter;
    emitter.callback(u"socket_send", nullptr);  // no receiver: nothing happens

    Recorder first, second;
    emitter.setCallback(&first);
    emitter.callback(u"one", nullptr);
    emitter.setCallback(&second);
    emitter.callback(u"two", nullptr);
    emitter.setCallback(nullptr);
    emitter.callback(u"three", nullptr);

    EXPECT_EQ(first.events, (std::vector<std::string>{"one"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"two"}));
    EXPECT_EQ(second.callers, (std::vector<bCaller*>{&emitter}));
}

TEST(CallbackTest, SemaphoreBracketsCanBeRepeated)
{
    bSemaphore s;
    EXPECT_TRUE(s.m_created);
    EXPECT_TRUE(s.lock());
    s.unlock();
    EXPECT_TRUE(s.lock());
    s.unlock();
}

TEST(CallbackTest, SemaphoreThatWasNotCreatedGivesNoExclusion)
{
    bSemaphore s;
    s.m_created = false;  // as when the platform refused to create it
    // The second lock() comes with no unlock() before it, so a lock() that really took the
    // semaphore could not get through both rounds.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(s.lock());
        // The platform semaphore is still free: lock() did not take it.
        ASSERT_EQ(s.m_semaphore.TryToAcquire(), Osp::Base::E_SUCCESS);
        s.m_semaphore.Release();
    }
    s.unlock();
}
