/*
 * Drives the media service without sockets: raw datagram bytes go in through two helpers,
 * simulated time through tick, and the outgoing texts that come back are compared word for word.
 * The fixture builds a fresh service on the simulated player for each test and takes two phones
 * through the discovery handshake, which commands depend on. Each fixture test is one running
 * story: player state, sessions and the service's clock carry over, so moving or dropping a step
 * can change later expected values. The plain tests check text helpers that need no service.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/Protocol.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

// The phones differ by loopback address and share the command port 6634. The discovery peer is
// phone A again, seen from port 6633: handshake texts go there, while its session is looked up by
// the command peer.
const Peer PHONE_A{0x7f000001, 6634};
const Peer PHONE_B{0x7f000003, 6634};
const Peer PHONE_A_DISCOVERY{0x7f000001, 6633};

class ServiceTest : public ::testing::Test {
protected:
    // The service member is built before the body runs, so the body can already send through it.
    // config() is static because it is called before the fixture is complete.
    ServiceTest() : service(config(), std::make_unique<SimulatedPlayer>(builtInPlaylist()))
    {
        // Both phones went through the open handshake.
        discovery(Peer{PHONE_A.address, 6633}, "open;media;127.0.0.2;bada phone:a;");
        discovery(Peer{PHONE_B.address, 6633}, "open;media;127.0.0.2;bada phone:b;");
    }
    static ServiceConfig config()
    {
        ServiceConfig c;
        c.commandPort = 6634;
        return c;
    }
    static constexpr uint32_t SELF = 0x7f000002;  // 127.0.0.2, our address facing the phones
    std::vector<Outgoing> command(const Peer& from, const std::string& bytes)
    {
        // The size goes along with the pointer, so NUL bytes inside the text reach the service.
        // The result mixes the texts for all peers.
        return service.onCommand(from, SELF, bytes.data(), bytes.size());
    }
    std::vector<Outgoing> discovery(const Peer& from, const std::string& bytes)
    {
        return service.onDiscovery(from, SELF, bytes.data(), bytes.size());
    }
    // The texts sent to one peer, in order.
    static std::vector<std::string> to(const std::vector<Outgoing>& out, const Peer& peer)
    {
        // Address and port both have to match, so a close sent to a phone's port 6633 does not
        // appear among the texts for its port 6634.
        std::vector<std::string> texts;
        for (const Outgoing& o : out)
            if (o.to == peer) texts.push_back(o.text);
        return texts;
    }

    MediaService service;
};

TEST_F(ServiceTest, DiscoveryAnswersTheSenderOnly)
{
    using namespace std::string_literals;
    // The s suffix keeps the trailing NUL as part of the input, where a plain literal turned into
    // a string would end before it. A null reply means the service has to stay silent.
    const struct {
        std::string in;
        const char* reply;
    } rows[] = {
        {"search;media;\0"s, "server;media;127.0.0.2;"},
        {"SEARCH;media;\0"s, "server;media;127.0.0.2;"},
        {"whois;\0"s, "server;media;127.0.0.2;"},
        {"search;Media;\0"s, nullptr},  // the name matches with case
        {"search;other;\0"s, nullptr},
        {"server;media;127.0.0.2;\0"s, nullptr},  // an offer, perhaps our own, is not a question
        {"open;media;127.0.0.2;bada phone:02:00:00:00:00:01;\0"s, "connect;media;127.0.0.2;6634;"},
        {"open;other;127.0.0.2;x;\0"s, nullptr},
    };
    for (const auto& r : rows) {
        std::vector<Outgoing> out = discovery(PHONE_A_DISCOVERY, r.in);
        if (!r.reply) {
            EXPECT_TRUE(out.empty()) << r.in;
            continue;
        }
        // Phone B has been through the handshake too, so a size of one also shows that nothing
        // goes to it. This has to be an ASSERT because out[0] is read next.
        ASSERT_EQ(out.size(), 1u) << r.in;
        EXPECT_EQ(out[0].channel, Channel::DISCOVERY);
        EXPECT_EQ(out[0].to, PHONE_A_DISCOVERY);
        EXPECT_EQ(out[0].text, r.reply);
    }
}

TEST_F(ServiceTest, SessionStartReportsTheWholeState)
{
    // Several messages in one datagram, as separate NUL-ended pieces.
    std::string bytes = std::string("media.init 127.0.0.2\0", 21) + "media.get_complete nolist" + '\0';
    // The length 21 above covers the twenty characters of the init command and its NUL. The two
    // commands together yield one report of eight texts, not one each.
    std::vector<std::string> got = to(command(PHONE_A, bytes), PHONE_A);
    std::vector<std::string> want = {
        "media.app Stand-in Player",
        "media.title The Velvet Lanterns - Harbour Lights at Noon",
        "media.pos 0.00 0:00 [1/32] 3:34",
        "media.volume 80",
        "media.speed 0",
        "media.shuffle 0",
        "media.repeat 0",
        "media.track 1",
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(service.hasSession(PHONE_A));
}

TEST_F(ServiceTest, ChangesReachEveryPhone)
{
    command(PHONE_A, "media.init 127.0.0.2");
    command(PHONE_B, "media.init");
    // Phone B sends the command and gets the same three reports as phone A, so a sender learns the
    // result just as a bystander does.
    std::vector<Outgoing> out = command(PHONE_B, "media.next");
    std::vector<std::string> want = {"media.title Mira Calloway - Paper Boats", "media.track 2",
                                     "media.pos 0.00 0:00 [2/32] 3:07"};
    EXPECT_EQ(to(out, PHONE_A), want);
    EXPECT_EQ(to(out, PHONE_B), want);

    // Each row starts from the state the row before it left. set_pos takes a percentage: 50 of
    // 3:07 (187 s) is 93.5 s, shown as 1:33. add_pos takes seconds: 93.5 - 6 = 87.5 s, which is
    // 46.79 percent and 1:27. A -1 flips a switch, here from 0 to 1, and the volume goes from 42.5
    // to 37.5.
    const struct {
        const char* in;
        std::vector<std::string> want;
    } rows[] = {
        {"media.set_volume 42.5", {"media.volume 42.50"}},
        {"media.add_volume -5", {"media.volume 37.50"}},
        {"media.set_shuffle -1", {"media.shuffle 1"}},
        {"media.set_repeat -1", {"media.repeat 1"}},
        {"media.set_repeat 0", {"media.repeat 0"}},
        {"media.set_pos 50", {"media.pos 50.00 1:33 [2/32] 3:07"}},
        {"media.add_pos -6", {"media.pos 46.79 1:27 [2/32] 3:07"}},
        {"media.play", {"media.speed 1.0"}},
        {"media.set_track 32",
         {"media.title Yusra Belhadj - Desert Postcards", "media.track 32", "media.pos 0.00 0:00 [32/32] 1:02:05"}},
    };
    for (const auto& r : rows) {
        // What this tick returns is dropped, so the comparison sees just the reports the command
        // itself caused.
        service.tick(PushPacer::INTERVAL_MS);  // reports of one kind are a few a second
        EXPECT_EQ(to(command(PHONE_A, r.in), PHONE_B), r.want) << r.in;
    }
}

TEST_F(ServiceTest, BadInputIsIgnored)
{
    command(PHONE_A, "media.init");
    // A number has to fill its argument exactly, so 5x and a second space fail, as do nan and the
    // overflowing 1e999. Tracks count from 1 to 32, which puts 0 and 33 just outside.
    const std::string rows[] = {
        "media.unknown 3",
        "MEDIA.PLAY",
        "media.play now",
        "media.set_volume abc",
        "media.set_volume 5x",
        "media.set_volume  5",
        "media.set_volume nan",
        "media.set_volume 1e999",
        "media.set_track 0",
        "media.set_track 33",
        "media.set_track 2.5",
        "media.set_shuffle",
        "media.get_shortlist -3",
        "media.get_shortlist 99999999999",
        "media.get_shortlist 14 0",
        "media.get_shortlist 14 x",
        "media.get_shortlist 14 5 6",
        "media.get_shortlist 14 ",
        "hello",
        "",
        std::string(3000, 'x'),  // longer than a message may be
    };
    for (const std::string& in : rows) EXPECT_TRUE(command(PHONE_A, in).empty()) << in.substr(0, 40);
    // 80 and 0 are the starting values, so no row changed them silently. current() counts from 0,
    // while track numbers in the texts count from 1.
    EXPECT_EQ(service.player().volume(), 80);
    EXPECT_EQ(service.player().current(), 0);
    // A stranger's garbage does not open a session for it.
    const Peer stranger{0x7f000004, 6634};
    command(stranger, "media.bogus");
    EXPECT_FALSE(service.hasSession(stranger));
}

TEST_F(ServiceTest, ShortlistIsAWindowAroundTheCurrentTrack)
{
    // A second number asks for the window from that track (a scrolled list),
    // moved back where the playlist (32 tracks) ends sooner.
    const struct {
        // Without a start, the window of 14 begins seven before the current track: 20 - 7 = 13. It
        // is held inside the playlist, so track 1 gives 1 and track 32 gives 32 - 14 + 1 = 19. An
        // explicit start overrides the current track, and 30 is moved back to 19 as well.
        int track;
        const char* ask;
        int first;
    } rows[] = {{1, "14", 1}, {20, "14", 13}, {32, "14", 19}, {20, "14 5", 5}, {1, "14 30", 19}, {32, "14 1", 1}};
    for (const auto& r : rows) {
        service.tick(PushPacer::SHORTLIST_INTERVAL_MS);  // the phone asks once a second at most
        command(PHONE_A, "media.set_track " + std::to_string(r.track));
        std::vector<Outgoing> out = command(PHONE_A, std::string("media.get_shortlist ") + r.ask);
        ASSERT_EQ(out.size(), 1u);
        std::string text = out[0].text;
        std::string head = "media.shortlist " + std::to_string(r.first) + " ";
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
        std::string items = text.substr(head.size());
        // Fourteen items have thirteen tabs between them.
        EXPECT_EQ(std::count(items.begin(), items.end(), '\t'), 13) << r.track;
        std::string firstItem = items.substr(0, items.find('\t'));
        const Track& t = builtInPlaylist()[static_cast<size_t>(r.first - 1)];
        EXPECT_EQ(firstItem, t.artist + " - " + t.title);
    }
}

TEST(ServiceShortlist, CutToFitOneMessage)
{
    // One item is 150 + 3 + 150 = 303 characters, so forty would need over 12,000. A text cut
    // after a tab or inside an artist name would not end in b.
    std::vector<Track> longNames(40, Track{std::string(150, 'a'), std::string(150, 'b'), 60});
    SimulatedPlayer p(longNames);
    std::string text = reportShortlist(p, 40);
    EXPECT_LE(text.size(), MAX_TEXT);
    EXPECT_EQ(text.back(), 'b') << "no item is cut in half";
}

TEST_F(ServiceTest, PositionIsPushedEverySecondWhilePlaying)
{
    command(PHONE_A, "media.init");
    EXPECT_TRUE(service.tick(5000).empty()) << "paused";
    command(PHONE_A, "media.play");
    // 600 ms of play is short of a second, and the next 400 complete it. One second of 3:34 (214
    // s) is 0.47 percent.
    EXPECT_TRUE(service.tick(600).empty());
    // With the first position report comes the title the phone has not had.
    EXPECT_EQ(to(service.tick(400), PHONE_A),
              (std::vector<std::string>{"media.pos 0.47 0:01 [1/32] 3:34",
                                        "media.title The Velvet Lanterns - Harbour Lights at Noon"}));

    // The end of the track: the new track is reported at once.
    // The phone speaks now and then (pushes go only to a phone heard lately).
    for (int step = 0; step < 10; ++step) {
        // Ten steps of 20 s bring the track to 201 s, and the 13.1 s after the loop take it to
        // 214.1 s, just past its end at 214 s.
        service.tick(20 * 1000);
        command(PHONE_A, "media.get_shortlist 14");
    }
    std::vector<std::string> got = to(service.tick(13 * 1000 + 100), PHONE_A);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "media.title Mira Calloway - Paper Boats");
    EXPECT_EQ(got[1], "media.track 2");
}

TEST_F(ServiceTest, SessionsEndFromEitherSide)
{
    discovery(PHONE_A_DISCOVERY, "open;media;127.0.0.2;bada phone:m;");
    command(PHONE_A, "media.init 127.0.0.2");
    command(PHONE_B, "media.init");
    // The phone's close forgets its command session, not the other phone's.
    discovery(PHONE_A_DISCOVERY, "close;media;");
    EXPECT_FALSE(service.hasSession(PHONE_A));
    EXPECT_TRUE(service.hasSession(PHONE_B));

    discovery(PHONE_A_DISCOVERY, "open;media;127.0.0.2;bada phone:m;");
    // Phone A has opened again but sent no command, so its close is looked for on the discovery
    // port; phone B has a command session and is told on that port.
    std::vector<Outgoing> out = service.endSessions();
    EXPECT_EQ(to(out, PHONE_B), std::vector<std::string>{"media.close"});
    EXPECT_EQ(to(out, PHONE_A_DISCOVERY), std::vector<std::string>{"close;media;"});
    EXPECT_EQ(service.sessionCount(), 0u);
    command(PHONE_A, "media.play");  // the handshake is needed again first
    EXPECT_EQ(service.sessionCount(), 0u);
    discovery(PHONE_A_DISCOVERY, "open;media;127.0.0.2;bada phone:m;");
    // After a fresh open an ordinary command is enough to start the session; media.init is not
    // required.
    command(PHONE_A, "media.play");
    EXPECT_EQ(service.sessionCount(), 1u);
}

TEST(ServiceText, ReadableBytesAndSplitting)
{
    const char raw[] = {'a', '\0', '\x01', '\xE9', '\\', '\t', 'b'};
    EXPECT_EQ(readable(raw, sizeof raw), "a\\0\\x01\\xE9\\\\\\tb");
    // The array has no closing NUL, yet its last piece counts. The empty pieces vanish.
    const char pieces[] = {'\0', 'a', '\0', '\0', 'b', 'c'};
    EXPECT_EQ(splitMessages(pieces, sizeof pieces), (std::vector<std::string>{"a", "bc"}));
    // 3725 s is 3600 + 2 * 60 + 5. The minutes get a leading zero here because an hour stands
    // before them; 0:59 has none.
    EXPECT_EQ(clockText(3725), "1:02:05");
    EXPECT_EQ(clockText(59), "0:59");
}

}  // namespace
