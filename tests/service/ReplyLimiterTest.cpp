// The one per-host rate of the service (datagram replies, web requests, a
// browser's commands): a burst, then a refill with time, each host apart, and
// a full table that still takes a newcomer.

#include <gtest/gtest.h>

#include "service/limits/ReplyLimiter.h"

using zimsvc::ReplyLimiter;

TEST(ReplyLimiter, BurstThenRefillPerHost)
{
    ReplyLimiter rate(10, 3);
    const uint32_t a = 0x0a000001, b = 0x0a000002;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow(a, 1000)) << i;
    EXPECT_FALSE(rate.allow(a, 1000));
    EXPECT_TRUE(rate.allow(b, 1000)) << "another host has its own bucket";
    EXPECT_FALSE(rate.allow(a, 1050));
    EXPECT_TRUE(rate.allow(a, 1100)) << "a tenth of a second refills one";
    EXPECT_FALSE(rate.allow(a, 1100));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow(a, 11'000)) << "never more than the burst";
    EXPECT_FALSE(rate.allow(a, 11'000));
}

TEST(ReplyLimiter, AFullTableStaysBoundedAndTakesNewcomers)
{
    ReplyLimiter rate(1, 1, 16);
    for (uint32_t h = 1; h <= 64; ++h) EXPECT_TRUE(rate.allow(h, 1000)) << h;
    EXPECT_LE(rate.tracked(), 16u);
    EXPECT_FALSE(rate.allow(64, 1000)) << "the newest is still known";
}
