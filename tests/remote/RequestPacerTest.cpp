// Request pacing: when each triggered request goes out.

#include <gtest/gtest.h>

#include <vector>

#include "remote/RequestPacer.h"

namespace {

using Times = std::vector<long long>;

// Triggers at the given times (ms), the form's 100 ms timer asking what is due,
// a reset at resetAt (-1: none); returns when requests went out.
Times sentTimes(const Times& triggers, long long resetAt = -1, long long until = 4000)
{
    RequestPacer pacer(1000);
    Times sent;
    for (long long t = 0; t <= until; ++t) {
        if (t == resetAt) pacer.reset();
        for (long long at : triggers)
            if (at == t && pacer.trigger(t)) sent.push_back(t);
        if (t % 100 == 0 && pacer.due(t)) sent.push_back(t);
    }
    return sent;
}

TEST(RequestPacer, AtMostOneASecondAndNoneLost)
{
    Times storm;  // a service answering at once: a trigger every 10 ms
    for (long long t = 0; t < 3000; t += 10) storm.push_back(t);
    struct Case {
        const char* what;
        Times triggers;
        long long resetAt;
        Times sent;
    };
    const Case cases[] = {
        {"one trigger goes at once", {250}, -1, {250}},
        {"a burst: one now, one at the end of the second", {0, 1, 2, 500, 999}, -1, {0, 1000}},
        {"after a quiet second the first is not delayed", {0, 1500}, -1, {0, 1500}},
        {"a trigger after the held one waits its own second", {0, 500, 1200}, -1, {0, 1000, 2000}},
        {"a storm for 3 s", storm, -1, {0, 1000, 2000, 3000}},
        {"a new session starts afresh", {0, 200}, 100, {0, 200}},
        {"a reset drops what was held", {0, 500}, 600, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(sentTimes(c.triggers, c.resetAt), c.sent) << c.what;
}

}  // namespace
