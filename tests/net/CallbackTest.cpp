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
