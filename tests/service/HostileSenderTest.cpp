// What a stranger on the LAN can do to the service's logic, without sockets:
// push a phone out of its session, use another port of its host, or make the
// service answer more than it was asked; and the repairs for a lossy network.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/Protocol.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

constexpr uint32_t SELF = 0x0a000001;   // 10.0.0.1
constexpr uint32_t PHONE = 0x0a000005;  // 10.0.0.5
const std::string OPEN = "open;media;10.0.0.1;bada phone:m;";
const std::string TITLE_1 = "media.title The Velvet Lanterns - Harbour Lights at Noon";

uint32_t stranger(int i) { return 0x0a000100 + static_cast<uint32_t>(i); }  // 10.0.1.i

struct Service {
    Service() : s(ServiceConfig{}, std::make_unique<SimulatedPlayer>(builtInPlaylist())) {}
    std::vector<Outgoing> discovery(uint32_t host, const std::string& text, uint16_t port = 6633)
    {
        return s.onDiscovery(Peer{host, port}, SELF, text.data(), text.size());
    }
    std::vector<Outgoing> command(uint32_t host, const std::string& text, uint16_t port = 6634)
    {
        return s.onCommand(Peer{host, port}, SELF, text.data(), text.size());
    }
    // The phone's session as the remote opens it.
    void connect(uint32_t host)
    {
        discovery(host, OPEN);
        command(host, "media.init 10.0.0.1");
    }
    MediaService s;
};

std::vector<std::string> textsTo(const std::vector<Outgoing>& out, const Peer& to)
{
    std::vector<std::string> texts;
    for (const Outgoing& o : out)
        if (o.to == to) texts.push_back(o.text);
    return texts;
}

size_t bytesOf(const std::vector<Outgoing>& out)
{
    size_t n = 0;
    for (const Outgoing& o : out) n += o.text.size() + 1;
    return n;
}

TEST(HostileSender, StrangersCannotPushALivePhoneOut)
{
    // Each attempt, repeated every second for a minute while the phone taps now and then.
    const struct {
        const char* name;
        bool forgedHosts;  // else: many ports of one host
    } attempts[] = {{"16 ports of one host", false}, {"16 forged addresses", true}};
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        Service f;
        f.connect(PHONE);
        for (int second = 0; second < 60; ++second) {
            for (int i = 0; i < 16; ++i) {
                const uint32_t host = a.forgedHosts ? stranger(i) : stranger(0);
                f.discovery(host, OPEN, static_cast<uint16_t>(40000 + i));
                f.command(host, "media.init", static_cast<uint16_t>(41000 + i));
            }
            if (second % 20 == 0) f.command(PHONE, "media.set_volume 40");
            f.s.tick(1000);
        }
        EXPECT_TRUE(f.s.hasSession(Peer{PHONE, 6634}));
        EXPECT_LE(f.s.phoneCount(), 16u);
        EXPECT_FALSE(textsTo(f.command(PHONE, "media.add_volume 5"), Peer{PHONE, 6634}).empty());
        if (!a.forgedHosts) {
            EXPECT_EQ(f.s.phoneCount(), 2u) << "one session per host";
        }
    }
}

TEST(HostileSender, ASilentSessionMakesRoomOnlyWhenItIsNoLongerLive)
{
    Service f;
    f.connect(PHONE);
    for (int i = 0; i < 15; ++i) f.connect(stranger(i));
    const uint32_t late = stranger(99);
    EXPECT_TRUE(f.discovery(late, OPEN).empty()) << "the table is full of live sessions";
    // Everyone but the phone keeps talking; the phone is silent past the live time.
    for (long long t = 0; t < SessionTable::LIVE_MS; t += 60000) {
        f.s.tick(60000);
        for (int i = 0; i < 15; ++i) f.command(stranger(i), "media.get_shortlist 14");
    }
    std::vector<Outgoing> out = f.discovery(late, OPEN);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text.rfind("connect;", 0), 0u);
    EXPECT_FALSE(f.s.isOpen(PHONE)) << "the one heard from longest ago made room";
    EXPECT_TRUE(f.s.isOpen(stranger(0)));
}

TEST(HostileSender, OnlyThePortOfTheSessionIsHeardAndOnlyItsOpenerEndsIt)
{
    Service f;
    f.discovery(PHONE, OPEN);
    // The phone's first command shows its port; pushes went to the protocol's port till then.
    f.command(PHONE, "media.init", 7000);
    EXPECT_TRUE(f.s.hasSession(Peer{PHONE, 7000}));
    const struct {
        uint16_t port;
        bool heard;
    } rows[] = {{7000, true}, {6634, false}, {7001, false}};
    for (const auto& r : rows) {
        const double before = f.s.player().volume();
        f.s.tick(1000);
        f.command(PHONE, "media.add_volume -5", r.port);
        EXPECT_EQ(f.s.player().volume() != before, r.heard) << r.port;
    }
    // A forged close from another port of the phone's host changes nothing; the phone's own ends it.
    f.discovery(PHONE, "close;media;", 40000);
    EXPECT_TRUE(f.s.isOpen(PHONE));
    // Nor is the phone told its session is closed because of forged commands.
    EXPECT_TRUE(f.command(PHONE, "media.next", 7001).empty());
    f.discovery(PHONE, "close;media;");
    EXPECT_FALSE(f.s.isOpen(PHONE));
}

TEST(HostileSender, DiscoveryAnswersOnceADatagramAndAFewTimesASecond)
{
    using namespace std::string_literals;
    Service f;
    std::string packed;
    while (packed.size() + 7 < MAX_DATAGRAM) packed += "whois;\0"s;
    EXPECT_EQ(f.discovery(stranger(1), packed).size(), 1u) << "one reply, however many lines";
    EXPECT_EQ(f.discovery(stranger(2), "whois;\0search;media;\0"s + OPEN).size(), 1u);
    EXPECT_FALSE(f.s.isOpen(stranger(2))) << "the open after the answered line is not read";

    // One host asking 50 times a second for 3 s gets a burst, then 4 a second.
    size_t answered = 0;
    for (int i = 0; i < 150; ++i) {
        answered += f.discovery(stranger(3), "search;media;").size();
        f.s.tick(20);
    }
    EXPECT_EQ(answered, static_cast<size_t>(MediaService::DISCOVERY_REPLY_BURST +
                                            3 * MediaService::DISCOVERY_REPLIES_PER_SECOND - 1));
    EXPECT_EQ(f.discovery(stranger(4), "search;media;").size(), 1u) << "another host is not held back";
}

TEST(HostileSender, AFloodOfForgedHostsGetsBackNoMoreBytesThanItSent)
{
    using namespace std::string_literals;
    // Each forged host sends once, so no per-host rate applies; within every
    // second the replies stay within what came in.
    const std::string kinds[] = {"whois;"s, "search;media;"s, "open;media;;;"s, "search;media;\0"s};
    for (const std::string& kind : kinds) {
        Service f;
        size_t in = 0, out = 0;
        for (int i = 0; i < 20000; ++i) {
            const uint32_t host = 0x0a100000 + static_cast<uint32_t>(i);
            in += kind.size();
            out += bytesOf(f.discovery(host, kind, 6633));
            if (i % 100 == 99) f.s.tick(10);  // 10 000 datagrams a second
        }
        EXPECT_LE(out, in) << kind;
        // Offers still go to a fair share, so a real phone among them is answered
        // (opens fill the session table and then wait).
        if (kind[0] != 'o') {
            EXPECT_GT(out, in / 4) << kind;
        }
    }
}

TEST(HostileSender, CommandsPerDatagramAndPerSecondAreBoundedButADragEndsWhereTheFingerLetGo)
{
    using namespace std::string_literals;
    Service f;
    f.connect(PHONE);
    std::string packed;
    for (int i = 0; i < 50; ++i) packed += "media.add_volume -1\0"s;
    f.command(PHONE, packed);
    EXPECT_EQ(f.s.player().volume(), 80 - static_cast<double>(MediaService::COMMANDS_PER_DATAGRAM));

    // A slider dragged with a 500 Hz mouse for two seconds: every value a datagram.
    Service g;
    g.connect(PHONE);
    for (int i = 1; i <= 1000; ++i) {
        g.command(PHONE, "media.set_volume " + std::to_string(i / 10.0));
        if (i % 5 == 0) g.s.tick(10);
    }
    g.s.tick(100);
    EXPECT_EQ(g.s.player().volume(), 100);
    // Taps beyond the rate are dropped: 300 nexts in one second move at most a burst's worth.
    for (int i = 0; i < 300; ++i) g.command(PHONE, "media.next");
    EXPECT_LE(g.s.player().current(), static_cast<int>(Session::COMMAND_BURST));
}

TEST(HostileSender, PushesToAPhoneAreCoalescedToTheLatestValue)
{
    Service f;
    f.connect(PHONE);
    f.connect(stranger(1));
    const Peer phone{PHONE, 6634};
    size_t volumeReports = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        // A stranger's volume flood: a command every millisecond.
        volumeReports += textsTo(f.command(stranger(1), "media.add_volume 1"), phone).size();
        volumeReports += textsTo(f.s.tick(1), phone).size();
    }
    EXPECT_LE(volumeReports, 1000 / PushPacer::INTERVAL_MS + 1);
    // The last one says what the volume is now.
    f.s.tick(PushPacer::INTERVAL_MS);
    f.command(PHONE, "media.add_volume 0");
    EXPECT_EQ(f.s.player().volume(), 100);
}

TEST(HostileSender, PushesGoOnlyToAPhoneHeardLatelyAndTheTitleIsRepeatedWhilePlaying)
{
    Service f;
    f.connect(PHONE);
    const Peer phone{PHONE, 6634};
    f.s.player().togglePlay();
    std::vector<std::string> first = textsTo(f.s.tick(1000), phone);
    EXPECT_NE(std::find(first.begin(), first.end(), TITLE_1), first.end()) << testing::PrintToString(first);

    // Every few seconds the title again, beside the position reports.
    int titles = 0;
    for (int s = 0; s < 15; ++s)
        for (const std::string& t : textsTo(f.s.tick(1000), phone)) titles += t.rfind("media.title ", 0) == 0;
    EXPECT_EQ(titles, 15000 / MediaService::TITLE_REPEAT_MS);

    // A change is told at once and once more a second later, then not before the next repeat.
    f.s.tick(1000);
    std::vector<std::string> now = textsTo(f.command(PHONE, "media.next"), phone);
    EXPECT_EQ(now.front(), "media.title Mira Calloway - Paper Boats");
    std::vector<long long> again;
    for (long long t = 100; t <= 4000; t += 100)
        for (const std::string& text : textsTo(f.s.tick(100), phone))
            if (text == "media.title Mira Calloway - Paper Boats") again.push_back(t);
    EXPECT_EQ(again, std::vector<long long>{MediaService::TITLE_AGAIN_MS});

    // An open alone aims nothing at anybody: no pushes before the phone's first
    // command, none once it has been silent for Session::ACTIVE_MS, and they
    // go on when it speaks again.
    Service g;
    g.discovery(PHONE, OPEN);
    g.s.player().togglePlay();
    size_t unheard = 0;
    for (int second = 0; second < 5; ++second) unheard += textsTo(g.s.tick(1000), phone).size();
    EXPECT_EQ(unheard, 0u);
    g.command(PHONE, "media.init");
    EXPECT_FALSE(textsTo(g.s.tick(1000), phone).empty());
    g.s.tick(Session::ACTIVE_MS - 1000);
    EXPECT_TRUE(textsTo(g.s.tick(1000), phone).empty());
    g.command(PHONE, "media.get_shortlist 14");
    EXPECT_FALSE(textsTo(g.s.tick(1000), phone).empty());
}

TEST(HostileSender, SeeksAndPositionsStayWithinTheTrack)
{
    const struct {
        const char* command;
        const char* position;  // the elapsed time reported
    } rows[] = {
        {"media.add_pos 1e9", " 3:34 [1/32]"}, {"media.add_pos -1e9", " 0:00 [1/32]"},
        {"media.set_pos 1e9", " 3:34 [1/32]"}, {"media.set_pos -5", " 0:00 [1/32]"},
        {"media.add_pos 60", " 1:00 [1/32]"},
    };
    for (const auto& r : rows) {
        Service f;
        f.connect(PHONE);
        std::vector<std::string> out = textsTo(f.command(PHONE, r.command), Peer{PHONE, 6634});
        ASSERT_EQ(out.size(), 1u) << r.command;
        EXPECT_NE(out[0].find(r.position), std::string::npos) << r.command << ": " << out[0];
        EXPECT_LE(f.s.player().positionMs(), f.s.player().durationMs());
    }
}

}  // namespace

namespace {

TEST(HostileSender, WhatTheLimitsHoldBackIsToldInOneLineAMinute)
{
    std::vector<std::string> notices;
    ServiceConfig c;
    c.notice = [&](const std::string& line) { notices.push_back(line); };
    MediaService s(c, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    const std::string search = "search;media;";
    for (int i = 0; i < 100; ++i) s.onDiscovery(Peer{PHONE, 6633}, SELF, search.data(), search.size());
    EXPECT_TRUE(s.lastDrop().empty()) << "no line for each datagram held back";
    for (int second = 0; second < 59; ++second) s.tick(1000);
    EXPECT_TRUE(notices.empty());
    s.tick(1000);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(std::to_string(100 - MediaService::DISCOVERY_REPLY_BURST) + " discovery replies"),
              std::string::npos)
        << notices[0];
    for (int second = 0; second < 120; ++second) s.tick(1000);
    EXPECT_EQ(notices.size(), 1u) << "nothing held back, nothing told";
}

}  // namespace
