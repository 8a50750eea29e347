// A session is bound to the port its confirmation named and to the port the
// phone's first command came from; an open in the phone's name moves nothing
// while the phone speaks; sessions nobody speaks in hold no place and get no
// pushes. The sockets are a fake that hands out port numbers.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/SessionPorts.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

constexpr uint32_t SELF = 0x0a000001;   // 10.0.0.1
constexpr uint32_t PHONE = 0x0a000005;  // 10.0.0.5
const std::string OPEN = "open;media;10.0.0.1;bada phone:m;";

struct FakePorts : SessionPorts {
    uint16_t open() override
    {
        openPorts.insert(++last);
        return last;
    }
    void close(uint16_t port) override { openPorts.erase(port); }
    uint16_t last = 50000;
    std::set<uint16_t> openPorts;
};

struct Bound {
    Bound(size_t maxPhones = 16)
    {
        ServiceConfig c;
        c.sessionPorts = &ports;
        c.maxPhones = maxPhones;
        s = std::make_unique<MediaService>(c, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    }
    // The port the confirmation named, or 0 without one.
    int open(uint32_t host, uint16_t from = 6633)
    {
        for (const Outgoing& o : s->onDiscovery(Peer{host, from}, SELF, OPEN.data(), OPEN.size())) {
            const std::string prefix = "connect;media;10.0.0.1;";
            if (o.text.rfind(prefix, 0) == 0) return std::stoi(o.text.substr(prefix.size()));
        }
        return 0;
    }
    // Whether the command was used (answered or acted on).
    bool command(uint32_t host, uint16_t from, uint16_t at, const std::string& text)
    {
        s->onCommand(Peer{host, from}, SELF, text.data(), text.size(), at);
        return s->lastDrop().empty();
    }
    FakePorts ports;
    std::unique_ptr<MediaService> s;
};

TEST(SessionBinding, CommandsCountOnlyOnTheNamedPortFromThePhonesOwnPort)
{
    Bound b;
    const int port = b.open(PHONE);
    ASSERT_GT(port, 50000);
    const uint16_t p = static_cast<uint16_t>(port);
    EXPECT_FALSE(b.command(PHONE, p, 0, "media.init 10.0.0.1")) << "the service's one command port";
    EXPECT_FALSE(b.command(PHONE, p, static_cast<uint16_t>(p + 1), "media.init 10.0.0.1")) << "another port";
    EXPECT_TRUE(b.command(PHONE, p, p, "media.init 10.0.0.1"));
    EXPECT_FALSE(b.command(PHONE, 40000, p, "media.next")) << "another port of the phone's address";
    EXPECT_TRUE(b.command(PHONE, p, p, "media.next"));
    // The reports leave from the session's port.
    b.s->tick(1000);
    std::vector<Outgoing> out = b.s->onCommand(Peer{PHONE, p}, SELF, "media.next", 10, p);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].fromPort, p);
    EXPECT_EQ(out[0].to, (Peer{PHONE, p}));
}

TEST(SessionBinding, AnOpenInThePhonesNameMovesNothingWhileThePhoneSpeaks)
{
    Bound b;
    const uint16_t p = static_cast<uint16_t>(b.open(PHONE));
    ASSERT_TRUE(b.command(PHONE, p, p, "media.init 10.0.0.1"));
    b.s->tick(Session::ACTIVE_MS - 1000);
    // A forged open from another port, and the forger's guesses at the ports.
    EXPECT_EQ(b.open(PHONE, 40000), p) << "the same port named again";
    for (uint16_t at : {uint16_t(0), p}) EXPECT_FALSE(b.command(PHONE, 40000, at, "media.init 10.0.0.1"));
    EXPECT_TRUE(b.command(PHONE, p, p, "media.next")) << "the phone is still heard";
    EXPECT_TRUE(b.s->hasSession(Peer{PHONE, p}));

    // Silent for longer: a new open still keeps the port, and waits for the
    // first command on it again (which the forger cannot send there).
    b.s->tick(Session::ACTIVE_MS);
    EXPECT_FALSE(b.s->hasSession(Peer{PHONE, p}));
    EXPECT_EQ(b.open(PHONE, 40000), p);
    EXPECT_TRUE(b.command(PHONE, p, p, "media.init 10.0.0.1"));
    EXPECT_TRUE(b.s->hasSession(Peer{PHONE, p}));
    EXPECT_EQ(b.ports.openPorts.size(), 1u);
}

TEST(SessionBinding, SessionsNobodySpeaksInHoldNoPlaceAndTheirPortsClose)
{
    Bound b(4);
    // Three phones that speak, then opens in strangers' names that never do.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint16_t p = static_cast<uint16_t>(b.open(PHONE + i));
        ASSERT_TRUE(b.command(PHONE + i, p, p, "media.init 10.0.0.1"));
    }
    for (uint32_t i = 0; i < 20; ++i) EXPECT_GT(b.open(0x0a000100 + i), 0) << i;
    EXPECT_EQ(b.s->phoneCount(), 4u);
    EXPECT_EQ(b.ports.openPorts.size(), 4u) << "the replaced sessions' ports are closed";
    // A real newcomer takes the last unheard place; then the table is full of live sessions.
    const uint16_t p = static_cast<uint16_t>(b.open(PHONE + 3));
    ASSERT_GT(p, 0);
    ASSERT_TRUE(b.command(PHONE + 3, p, p, "media.init 10.0.0.1"));
    EXPECT_EQ(b.open(0x0a000200), 0);
    b.s->endSessions();
    EXPECT_TRUE(b.ports.openPorts.empty());
}

}  // namespace
