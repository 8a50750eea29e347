// The loop's signals in a process that holds more than one loop: a second
// loop, opened or not, that goes away leaves the first one's SIGTERM working.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "service/MediaService.h"
#include "service/ServiceLoop.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"
#include "tests/support/NetLoop.h"

using zimsvc::builtInPlaylist;
using zimsvc::LoopOptions;
using zimsvc::MediaService;
using zimsvc::ServiceLoop;
using zimsvc::SimulatedPlayer;

namespace {

LoopOptions loopback()
{
    LoopOptions o;
    o.bindAddress = INADDR_LOOPBACK;  // host order, as the loop keeps it
    o.discoveryPort = static_cast<uint16_t>(zimtest::freeUdpPort());
    do o.commandPort = static_cast<uint16_t>(zimtest::freeUdpPort());
    while (o.commandPort == o.discoveryPort);
    return o;
}

}  // namespace

TEST(ServiceLoopTest, ASecondLoopGoingAwayLeavesTheFirstOnesSignals)
{
    MediaService service({}, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    ServiceLoop first(loopback(), service);
    ASSERT_TRUE(first.open());
    for (bool openIt : {false, true}) {
        MediaService other({}, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
        ServiceLoop second(loopback(), other);
        if (openIt) {
            ASSERT_TRUE(second.open());
        }
    }
    std::future<int> ran = std::async(std::launch::async, [&] { return first.run(); });
    ::raise(SIGTERM);
    if (ran.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The loop runs on and would hold the test program forever.
        std::fprintf(stderr, "SIGTERM did not stop the first loop\n");
        std::_Exit(1);
    }
    EXPECT_EQ(ran.get(), 0);
}
