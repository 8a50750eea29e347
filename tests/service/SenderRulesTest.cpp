// Who the service listens to: spoofed and stray senders against the open
// handshake, the address ranges and the session limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "service/MediaService.h"
#include "service/Playlist.h"
#include "service/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

// Datagrams are handed straight to a MediaService, without sockets, to check who gets an answer,
// on which channel, and which reason lastDrop() gives when one is refused. Fixture wraps a service
// driving a simulated player, and the tests move its time on with tick(), so the once-a-second
// limit can be checked exactly. Commands count only after the host has opened on the discovery
// side, so the order of calls matters: later steps rely on the sessions, volume and drop reason
// that earlier ones left behind.
constexpr uint32_t SELF = 0x0a000001;  // 10.0.0.1

// The first part goes into the top byte, so ip(10, 0, 0, 1) gives 0x0a000001, the value of SELF.
// The casts come before the shifts because 192 << 24 does not fit a signed int.
uint32_t ip(int a, int b, int c, int d)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
           static_cast<uint32_t>(d);
}

struct Fixture {
    // A null allow leaves the default ranges as they are; otherwise the one range it names is
    // answered in addition to them.
    explicit Fixture(const char* allow = nullptr, uint16_t discoveryPort = 6633)
    {
        ServiceConfig c;
        c.discoveryPort = discoveryPort;
        if (allow) {
            AddressRange r;
            // EXPECT is used because a fatal ASSERT returns from the function, which a constructor
            // does not permit.
            EXPECT_TRUE(parseRange(allow, r)) << allow;
            c.senders.allow(r);
        }
        service = std::make_unique<MediaService>(c, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    }
    std::vector<Outgoing> discovery(uint32_t host, const std::string& text, uint16_t port = 6633)
    {
        // The size is passed explicitly, so zero bytes inside the text are kept and one datagram
        // can carry several commands. No closing zero is added.
        return service->onDiscovery(Peer{host, port}, SELF, text.data(), text.size());
    }
    std::vector<Outgoing> command(uint32_t host, const std::string& text, uint16_t port = 6634)
    {
        return service->onCommand(Peer{host, port}, SELF, text.data(), text.size());
    }
    std::unique_ptr<MediaService> service;
};

// A refused command can still bring a close on the discovery channel, so an empty result is not
// the test for being ignored. Counting one channel tells a real answer from that notice.
size_t onChannel(const std::vector<Outgoing>& out, Channel channel)
{
    return static_cast<size_t>(
        std::count_if(out.begin(), out.end(), [&](const Outgoing& o) { return o.channel == channel; }));
}

TEST(SenderRules, OnlyLocalRangesAreAnsweredUnlessAllowed)
{
    const struct {
        uint32_t host;
        const char* allow;
        bool answered;
    } rows[] = {
        {ip(127, 0, 0, 1), nullptr, true},         {ip(10, 200, 1, 2), nullptr, true},
        {ip(172, 16, 0, 1), nullptr, true},        {ip(172, 31, 255, 254), nullptr, true},
        {ip(172, 32, 0, 1), nullptr, false},       {ip(192, 168, 7, 7), nullptr, true},
        {ip(192, 169, 0, 1), nullptr, false},      {ip(169, 254, 3, 4), nullptr, true},
        {ip(100, 64, 0, 1), nullptr, false},       {ip(8, 8, 8, 8), nullptr, false},
        {ip(8, 8, 8, 8), "8.8.0.0/16", true},      {ip(8, 9, 8, 8), "8.8.0.0/16", false},
        {ip(203, 0, 113, 9), "203.0.113.9", true}, {ip(203, 0, 113, 10), "203.0.113.9", false},
        {ip(1, 2, 3, 4), "0.0.0.0/0", true},
    };
    for (const auto& r : rows) {
        // A new service for each row keeps sessions and drop reasons from carrying over.
        Fixture f(r.allow);
        std::string who = std::to_string(r.host >> 24) + "." + std::to_string(r.host >> 16 & 255) + "... allow " +
                          (r.allow ? r.allow : "-");
        EXPECT_EQ(!f.discovery(r.host, "search;media;").empty(), r.answered) << who;
        EXPECT_EQ(!f.discovery(r.host, "open;media;10.0.0.1;bada phone:m;").empty(), r.answered) << who;
        // The open just above gave an answered host its session. A host outside the ranges gets
        // nothing here, not even a close.
        EXPECT_EQ(!f.command(r.host, "media.init").empty(), r.answered) << who;
        if (!r.answered) {
            EXPECT_FALSE(f.service->lastDrop().empty()) << who;
        }
    }
}

TEST(SenderRules, CommandsCountOnlyFromHostsThatOpened)
{
    Fixture f;
    const uint32_t phone = ip(192, 168, 1, 5);
    f.discovery(phone, "open;media;10.0.0.1;bada phone:m;");
    const struct {
        uint32_t host;
        uint16_t port;
        bool heard;
    } rows[] = {
        {phone, 6634, true},
        {phone, 40000, false},              // another port of the phone's host: anyone can forge it
        {ip(192, 168, 1, 6), 6634, false},  // its neighbour did not open
        {ip(127, 0, 0, 1), 6634, false},    // nor did this machine
        {ip(8, 8, 8, 8), 6634, false},      // a spoofed stranger
    };
    for (const auto& r : rows) {
        std::vector<Outgoing> out = f.command(r.host, "media.set_volume 10", r.port);
        EXPECT_EQ(onChannel(out, Channel::COMMAND) != 0, r.heard) << r.host << ":" << r.port;
        if (!r.heard) {
            EXPECT_EQ(f.service->lastDrop(),
                      r.host == phone ? "not the port of this host's session" : "no open session from this host");
        }
    }
    EXPECT_EQ(f.service->player().volume(), 10);
    // The refused rows also asked for 10, so the volume alone would not show one of them taking
    // effect; a different value does.
    f.command(ip(192, 168, 1, 6), "media.set_volume 90");
    EXPECT_EQ(f.service->player().volume(), 10);

    // After the phone closes, its host is a stranger again.
    f.discovery(phone, "close;media;");
    EXPECT_EQ(onChannel(f.command(phone, "media.set_volume 50"), Channel::COMMAND), 0u);
    EXPECT_EQ(f.service->player().volume(), 10);
}

TEST(SenderRules, SixteenSessionsAtMostAndBadDatagramsAreDroppedWithAReason)
{
    Fixture f;
    for (int i = 1; i <= 17; ++i) {
        f.discovery(ip(10, 0, 1, i), "open;media;10.0.0.1;bada phone:m;");
        f.command(ip(10, 0, 1, i), "media.init");
    }
    EXPECT_EQ(f.service->sessionCount(), 16u);
    EXPECT_TRUE(f.service->hasSession(Peer{ip(10, 0, 1, 1), 6634})) << "a live session is never pushed out";
    EXPECT_FALSE(f.service->isOpen(ip(10, 0, 1, 17))) << "the newcomer waits";
    // The last call in the loop was host 17's media.init, so its reason has replaced that of the
    // refused open. Opening once more brings that one back.
    EXPECT_EQ(f.service->lastDrop(), "no open session from this host");
    EXPECT_TRUE(f.discovery(ip(10, 0, 1, 17), "open;media;10.0.0.1;bada phone:m;").empty());
    EXPECT_EQ(f.service->lastDrop(), "no room: all 16 sessions are in use");

    const struct {
        // A std::string with an explicit length is needed for the row of zero bytes, which a C
        // string would cut to nothing.
        std::string bytes;
        const char* reason;
    } rows[] = {
        {std::string(3000, 'x'), "longer than 2048 bytes"},
        {std::string("\0\0\0", 3), "no known command in it"},
        {"media.set_volume loud", "no known command in it"},
        {"media.play", ""},
    };
    for (const auto& r : rows) {
        // Host 16 has a session, so these datagrams are judged by their content. The last row
        // shows that an accepted command empties the reason again.
        f.command(ip(10, 0, 1, 16), r.bytes);
        EXPECT_EQ(f.service->lastDrop(), r.reason) << r.bytes.substr(0, 30);
    }
}

TEST(SenderRules, AHostWithoutASessionIsToldItIsClosedOnItsDiscoveryPort)
{
    using namespace std::string_literals;
    const uint32_t lan = ip(192, 168, 1, 9), far = ip(8, 8, 8, 8);
    const struct {
        uint32_t host;
        std::string bytes;
        const char* allow;
        bool told;
    } rows[] = {
        {lan, "media.next", nullptr, true},
        {lan, "media.get_complete nolist\0media.get_shortlist 14\0"s, nullptr, true},
        {ip(127, 0, 0, 1), "media.init 10.0.0.1", nullptr, true},
        {far, "media.next", nullptr, false},  // outside the local ranges
        {far, "media.next", "8.8.0.0/16", true},
        // Nothing the remote would send: no answer, however often it comes.
        {lan, "hello", nullptr, false},
        {lan, "\0\0"s, nullptr, false},
        {lan, "MEDIA.NEXT", nullptr, false},
        {lan, "media.close", nullptr, false},
        {lan, "media.next" + std::string(3000, 'x'), nullptr, false},
    };
    for (const auto& r : rows) {
        // Port 7000 here and 40000 below differ from the defaults, so the close is seen to go to
        // the configured discovery port and not to the sender's. A new service for each row also
        // keeps the once-a-second limit from silencing later rows with the same host.
        Fixture f(r.allow, 7000);
        SCOPED_TRACE(r.bytes.substr(0, 30) + " from " + std::to_string(r.host >> 24) + "...");
        std::vector<Outgoing> out = f.command(r.host, r.bytes, 40000);
        EXPECT_EQ(f.service->lastDrop().empty(), false) << "the commands themselves are not acted on";
        if (!r.told) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        // The row with two commands in one datagram still expects a single close. The check is
        // fatal because out[0] is read next.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].channel, Channel::DISCOVERY);
        EXPECT_EQ(out[0].to, (Peer{r.host, 7000}));
        EXPECT_EQ(out[0].text, "close;media;");
        EXPECT_EQ(out[0].from, SELF) << "from the address the phone sent to";
    }

    // A host that opened hears its answers, and no close.
    Fixture f;
    f.discovery(lan, "open;media;10.0.0.1;bada phone:m;");
    EXPECT_EQ(onChannel(f.command(lan, "media.init"), Channel::DISCOVERY), 0u);
}

TEST(SenderRules, ClosesToHostsWithoutASessionGoAtMostOnceASecond)
{
    Fixture f;
    const uint32_t phone = ip(10, 0, 0, 7);
    // A burst every 100 ms for three seconds: one close at its start, then one a second.
    std::vector<long long> closesAt;
    long long now = 0;
    // The first burst comes at 0 ms without a tick and the last at 2900 ms. The eleventh, after
    // ten ticks, falls at 1000 ms, so a gap of exactly one second is enough for the next close,
    // and the one due at 3000 ms lies outside the loop.
    for (int i = 0; i < 30; ++i, now += 100) {
        if (i > 0) f.service->tick(100);
        const size_t closes = onChannel(f.command(phone, "media.next"), Channel::DISCOVERY);
        ASSERT_LE(closes, 1u);
        if (closes) closesAt.push_back(now);
    }
    EXPECT_EQ(closesAt, (std::vector<long long>{0, 1000, 2000}));

    // Many hosts at once: none is turned away for want of a place in the table.
    f.service->tick(1000);
    size_t told = 0;
    // All thirty hosts are told at the same moment of the service's clock, so the limit applies to
    // each host separately. Thirty is also more than the 16 sessions the service can hold.
    for (int i = 1; i <= 30; ++i) told += onChannel(f.command(ip(10, 0, 2, i), "media.play"), Channel::DISCOVERY);
    EXPECT_EQ(told, 30u);
    // No tick separates this from the host's command in the loop, so it stays silent; after the
    // 1000 ms below it is told again.
    EXPECT_EQ(onChannel(f.command(ip(10, 0, 2, 30), "media.play"), Channel::DISCOVERY), 0u) << "once a second";
    f.service->tick(1000);
    EXPECT_EQ(onChannel(f.command(ip(10, 0, 2, 30), "media.play"), Channel::DISCOVERY), 1u);
}

}  // namespace

namespace {

TEST(SenderRules, RangesWiderThanAPrivateNetworkAreFlagged)
{
    const struct {
        const char* range;
        bool wide;
    } rows[] = {
        {"0.0.0.0/0", true},   {"128.0.0.0/1", true},  {"8.0.0.0/7", true},      {"10.0.0.0/8", false},
        {"8.8.0.0/16", false}, {"203.0.113.9", false}, {"100.64.0.0/10", false},
    };
    for (const auto& r : rows) {
        AddressRange range;
        // A failed parse ends the test here, because the width of a range that was not filled in
        // would mean nothing.
        ASSERT_TRUE(parseRange(r.range, range)) << r.range;
        EXPECT_EQ(widerThanPrivate(range), r.wide) << r.range;
    }
}

}  // namespace
