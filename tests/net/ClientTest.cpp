/*
 * Runs a real c4Client over loopback UDP against two scripted hosts, the service at PEER and an
 * intruder, and compares its state, the events it raises and the lines the hosts receive. The
 * tables go through reach(), which first completes a session and then moves the client to the
 * wanted state: -1 after the user's close, 0 searching, 1 opening, 2 connected. Rate limits and
 * timeouts are tested by advancing the fixture's clock. A message sent has to be followed by
 * settle() or pumpUntil() before its result is checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/c4Client.h"
#include "platform/net/WifiManager.h"
#include "tests/net/NetFixture.h"
#include "tests/support/ShoutingRelay.h"
#include "tests/support/TestPeer.h"

using namespace zimtest;
using Osp::Base::String;
using Osp::Net::Wifi::WifiManager;

namespace {

const char* const INTRUDER = "127.0.0.3";
const char* const OPEN_REQUEST = "open;media;127.0.0.2;bada phone:02:00:00:00:00:01;";

class ClientTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        peer = std::make_unique<TestPeer>(PEER, port);
        intruder = std::make_unique<TestPeer>(INTRUDER, port);
        ASSERT_TRUE(peer->ok() && intruder->ok());
        client = std::make_unique<c4Client>();
        client->setCallback(&events);
    }
    void TearDown() override
    {
        // The client goes first: it holds a pointer to events and talks to both hosts, so it is
        // gone before anything it uses.
        client.reset();
        intruder.reset();
        peer.reset();
        NetTest::TearDown();
    }

    // Each state is reached through a real session first, so the client knows
    // the service's host and only the state decides what a message does.
    void reach(int state)
    {
        client->init(port);
        // The automatic replies serve only to get connected. They are switched off again below, so
        // that afterwards the service says nothing but what the test sends through fromPeer().
        peer->offerOnSearch = peer->confirmOnOpen = true;
        client->search(String("media"));
        ASSERT_TRUE(pumpUntil([&] { return client->m_state == c4Client::STATE_CONNECTED; }));
        peer->offerOnSearch = peer->confirmOnOpen = false;
        settle();
        clock.advance(c4Client::OPEN_INTERVAL_MS);  // the next offer may be answered
        // From a session, an offer by its own service is answered with a new open request, which
        // is the way to state 1. State 2 needs no further step.
        if (state == 1) fromPeer("server;media;127.0.0.2;");
        if (state == 0) client->search(String("media"));
        if (state == -1) client->close();
        settle();
        // The offer just answered started a new interval, so this lets the test's own offer be
        // answered too. It also uses up part of the open request's timeout, which tests of that
        // timeout have to subtract.
        if (state == 1) clock.advance(c4Client::OPEN_INTERVAL_MS);
        ASSERT_EQ(client->m_state, state);
        // Drops what the setup itself caused, so a test compares only its own events and lines.
        // The session's port 7000 and address stay in the client, and the tables use them as the
        // unchanged values.
        events.events.clear();
        peer->clear();
    }
    void fromPeer(const std::string& text) { ASSERT_TRUE(peer->sendText(PHONE, port, text)); }
    void fromIntruder(const std::string& text) { ASSERT_TRUE(intruder->sendText(PHONE, port, text)); }

    std::unique_ptr<TestPeer> peer, intruder;
    std::unique_ptr<c4Client> client;
    Recorder events;
};

using Ev = std::vector<std::string>;
const Ev NONE;
const Ev OPEN{"peer_open:media"};
const Ev CLOSE{"peer_close:media"};

}  // namespace

TEST_F(ClientTest, SessionStartsOverLoopback)
{
    peer->offerOnSearch = peer->confirmOnOpen = true;
    // Differs from the address the service sends from, to show that m_serverIP is taken from the
    // confirmation while m_net.m_host stays with the service's own host.
    peer->sessionAddress = "127.0.0.5";
    client->init(port);
    EXPECT_EQ(client->m_state, c4Client::STATE_CLOSED);
    EXPECT_TRUE(client->search(String("media")));
    EXPECT_EQ(client->m_state, c4Client::STATE_SEARCHING);
    ASSERT_TRUE(pumpUntil([&] { return !events.events.empty(); }));
    EXPECT_EQ(events.events, OPEN);
    EXPECT_EQ(events.callers[0], static_cast<bCaller*>(client.get()));
    EXPECT_TRUE(client->connected());
    EXPECT_EQ(client->m_serverIP, String("127.0.0.5"));
    EXPECT_EQ(client->m_serverPort, 7000);
    EXPECT_EQ(peer->texts(), (Ev{"whois;", "search;media;", OPEN_REQUEST}));
    EXPECT_EQ(client->m_net.m_host, String(PEER));  // the close message will go straight there
}

struct Step {
    int from;
    const char* what;
    int to;
    Ev raised;
    Ev peerGets;
    int serverPort = -1;  // -1: not checked
    const char* serverIP = nullptr;
};

const char* const USER_CLOSE_SENT = "close;media;";
// Keywords match without case (END, SERVER, CONNECT) but the service name does not: Media and
// MEDIA are ignored. A lost network raises peer_close and leads to 0 from each state, even after
// the user's close, whereas the service's own close counts only in 1 and 2. The user's close
// raises no event, and while searching it changes nothing. A confirmation during a session leaves
// the port at 7000.
const Step STEPS[] = {
    {2, "offer", 1, NONE, {OPEN_REQUEST}},
    {2, "offer other", 2, NONE, {}},
    {2, "confirm", 2, NONE, {}, 7000},
    {2, "end", 0, CLOSE, {}},
    {2, "END", 0, CLOSE, {}},
    {2, "end other", 2, NONE, {}},
    {2, "user close", -1, NONE, {USER_CLOSE_SENT}},
    {2, "wifi lost", 0, CLOSE, {}},
    {2, "wifi off", 0, CLOSE, {}},
    {1, "confirm", 2, OPEN, {}, 7001, "127.0.0.2"},
    {1, "CONNECT empty address", 2, OPEN, {}, 7002, "127.0.0.2"},
    {1, "confirm Media", 1, NONE, {}},
    {1, "end", 0, CLOSE, {}},
    {1, "user close", -1, NONE, {USER_CLOSE_SENT}},
    {1, "wifi lost", 0, CLOSE, {}},
    {0, "offer", 1, NONE, {OPEN_REQUEST}},
    {0, "SERVER", 1, NONE, {OPEN_REQUEST}},
    {0, "confirm", 2, OPEN, {}, 7001},
    {0, "end", 0, NONE, {}},
    {0, "user close", 0, NONE, {}},
    {0, "wifi lost", 0, CLOSE, {}},
    {0, "wifi off", 0, CLOSE, {}},
    {-1, "offer", 1, NONE, {OPEN_REQUEST}},
    {-1, "confirm", 2, OPEN, {}, 7001},
    {-1, "end", -1, NONE, {}},
    {-1, "user close", -1, NONE, {USER_CLOSE_SENT}},
    {-1, "wifi lost", 0, CLOSE, {}},
};

// GoogleTest picks this up by argument-dependent lookup and shows a row as "2 + offer" rather than
// as the raw bytes of the struct.
void PrintTo(const Step& s, std::ostream* os) { *os << s.from << " + " << s.what; }

class ClientStateTable : public ClientTest, public ::testing::WithParamInterface<Step> {
protected:
    void stimulate(const std::string& what)
    {
        const std::map<std::string, std::function<void()>> stimuli = {
            {"offer", [&] { fromPeer("server;media;127.0.0.2;"); }},
            {"SERVER", [&] { fromPeer("SERVER;media;127.0.0.2;extra;fields"); }},
            {"offer other", [&] { fromPeer("server;other;127.0.0.2;"); }},
            {"confirm", [&] { fromPeer("connect;media;127.0.0.2;7001;"); }},
            {"CONNECT empty address", [&] { fromPeer("CONNECT;media;;7002;"); }},
            {"confirm Media", [&] { fromPeer("connect;Media;127.0.0.2;7001;"); }},
            {"end", [&] { fromPeer("close;media;"); }},
            {"END", [&] { fromPeer("Close;media"); }},
            {"end other", [&] { fromPeer("close;MEDIA;"); }},
            {"user close", [&] { client->close(); }},
            {"wifi lost", [] { WifiManager::RaiseDisconnected(); }},
            {"wifi off", [] { WifiManager::RaiseDeactivated(); }},
        };
        // at() throws for a name not in the map, so a misspelt row fails instead of passing as a
        // stimulus without effect.
        stimuli.at(what)();
    }
};

TEST_P(ClientStateTable, EachStimulusMovesTheSession)
{
    const Step& s = GetParam();
    reach(s.from);
    stimulate(s.what);
    settle();
    EXPECT_EQ(client->m_state, s.to);
    // Compared whole, so a row with NONE also proves that nothing was raised; the same goes for an
    // empty peerGets.
    EXPECT_EQ(events.events, s.raised);
    EXPECT_EQ(peer->texts(), s.peerGets);
    if (s.serverPort >= 0) {
        EXPECT_EQ(client->m_serverPort, s.serverPort);
    }
    if (s.serverIP) {
        EXPECT_EQ(client->m_serverIP, String(s.serverIP));
    }
}

INSTANTIATE_TEST_SUITE_P(StatesAndStimuli, ClientStateTable, ::testing::ValuesIn(STEPS));

// The lines are sent in order by one sender, the intruder or the service. waitFirst comes on top
// of the time reach() has already let pass.
struct SenderCase {
    int from;
    bool byIntruder;
    std::vector<std::string> lines;
    int to;
    int serverPort;
    bool intruderGetsOpen = false;
    long long waitFirst = 0;  // ms before the lines arrive
};

void PrintTo(const SenderCase& c, std::ostream* os)
{
    *os << c.from << ":";
    for (const std::string& l : c.lines) *os << " " << l;
    if (c.byIntruder) *os << " from intruder";
}

// Defined above SENDER_CASES because the table copies these strings while it is initialised, and
// objects in one file are initialised in order of definition.
const std::string STRANGER_OFFER = "server;media;127.0.0.3;";
const std::string STRANGER_CONFIRM = "connect;media;127.0.0.3;7009;";

// A final port of 7000 is the one left by the session in reach(), so it means the line did not
// touch it. In the port rows a leading plus is accepted (+1 gives 1), but a leading space or
// trailing letter is not.
const SenderCase SENDER_CASES[] = {
    // A session is the session's service's alone.
    {2, true, {STRANGER_OFFER}, 2, 7000},
    {2, true, {STRANGER_OFFER, STRANGER_CONFIRM}, 2, 7000},
    {2, true, {"server;media;127.0.0.2;"}, 2, 7000},  // naming the service does not help
    {2, true, {STRANGER_OFFER, "close;media;"}, 2, 7000},
    {2, true, {"close;media;"}, 2, 7000},
    {2, true, {STRANGER_CONFIRM}, 2, 7000},
    // An open request under way waits for its own service.
    {1, true, {STRANGER_OFFER}, 1, 7000},
    {1, true, {STRANGER_OFFER, STRANGER_CONFIRM}, 1, 7000},
    {1, true, {STRANGER_CONFIRM}, 1, 7000},
    {1, true, {"close;media;"}, 1, 7000},
    // ... for 3 s: then any service may answer again.
    {1, true, {STRANGER_OFFER}, 1, 7000, true, c4Client::OPEN_TIMEOUT_MS},
    // While searching, a confirmation without an offer is no session.
    {0, true, {STRANGER_CONFIRM}, 0, 7000},
    {-1, true, {STRANGER_CONFIRM}, -1, 7000},
    // Port fields: a number in 1..65535, nothing else.
    {1, false, {"connect;media;;0;"}, 1, 7000},
    {1, false, {"connect;media;;65536;"}, 1, 7000},
    {1, false, {"connect;media;;-80;"}, 1, 7000},
    {1, false, {"connect;media;;99999999999999999999;"}, 1, 7000},
    {1, false, {"connect;media;;port;"}, 1, 7000},
    {1, false, {"connect;media;;;"}, 1, 7000},
    {1, false, {"connect;media;;80x;"}, 1, 7000},
    {1, false, {"connect;media;; 80;"}, 1, 7000},
    {1, false, {"connect;media;;65535;"}, 2, 65535},
    {1, false, {"connect;media;;+1;"}, 2, 1},
};

// Every way a stranger on the network might end, take over or redirect a
// session, against each state; and the confirmation's port field forms.
class ClientSenders : public ClientTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(ClientSenders, SpoofedSendersAndPortFieldsCannotMoveTheSession)
{
    const SenderCase& c = GetParam();
    reach(c.from);
    clock.advance(c.waitFirst);
    for (const std::string& l : c.lines) {
        c.byIntruder ? fromIntruder(l) : fromPeer(l);
        // Each line is dealt with before the next is sent, so an offer followed by a confirmation
        // is really tried as a sequence.
        settle();
    }
    EXPECT_EQ(client->m_state, c.to);
    EXPECT_EQ(client->m_serverPort, c.serverPort);
    // Holds for the accepted confirmations too: their address field is empty, and the service's
    // own address is then used.
    EXPECT_EQ(client->m_serverIP, String(PEER));
    // peer_open is due only when a row enters state 2 from another state; staying connected must
    // raise nothing.
    EXPECT_EQ(events.events, c.to == 2 && c.from != 2 ? OPEN : NONE);
    bool opened = false;
    for (const std::string& t : intruder->texts()) opened = opened || t.rfind("open;", 0) == 0;
    EXPECT_EQ(opened, c.intruderGetsOpen);
}

INSTANTIATE_TEST_SUITE_P(StatesAndSenders, ClientSenders, ::testing::ValuesIn(SENDER_CASES));

TEST_F(ClientTest, AFloodOfOffersGetsOneOpenRequestASecond)
{
    reach(0);
    // A stranger's offers naming another host: one reflection, not one each.
    for (int i = 0; i < 50; ++i) fromIntruder("server;media;127.0.0.2;");
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"open;media;127.0.0.3;bada phone:02:00:00:00:00:01;"}));
    // The same from the host the open request went to.
    clock.advance(c4Client::OPEN_INTERVAL_MS);
    peer->clear();
    for (int i = 0; i < 50; ++i) fromPeer("server;media;127.0.0.2;");
    settle();
    EXPECT_EQ(peer->texts(), (Ev{OPEN_REQUEST}));
    // Tests the edge of the interval: one millisecond short of it the offer goes unanswered, and
    // at exactly OPEN_INTERVAL_MS a second request is sent.
    clock.advance(c4Client::OPEN_INTERVAL_MS - 1);
    fromPeer("server;media;127.0.0.2;");
    settle();
    EXPECT_EQ(peer->texts().size(), 1u);
    clock.advance(1);
    fromPeer("server;media;127.0.0.2;");
    settle();
    EXPECT_EQ(peer->texts().size(), 2u);
}

TEST_F(ClientTest, AnUnconfirmedOpenRequestGoesBackToSearching)
{
    reach(1);
    // One interval has already passed in reach(), so this ends at OPEN_TIMEOUT_MS - 1, the last
    // moment at which tick() must still wait. One millisecond more and tick() gives up the
    // request.
    clock.advance(c4Client::OPEN_TIMEOUT_MS - c4Client::OPEN_INTERVAL_MS - 1);
    client->tick();
    EXPECT_EQ(client->m_state, c4Client::STATE_OPENING);
    clock.advance(1);
    client->tick();
    EXPECT_EQ(client->m_state, c4Client::STATE_SEARCHING);
    settle();
    // Going back sends a new search at once and points the destination at broadcast again, so that
    // any service can be found.
    EXPECT_EQ(peer->texts(), (Ev{"search;media;"}));
    EXPECT_EQ(client->m_net.m_host, String("255.255.255.255"));
}

TEST_F(ClientTest, SearchesAlsoGoToTheUsersAndTheLastServiceHost)
{
    TestPeer last("127.0.0.4", port);
    ASSERT_TRUE(last.ok());
    // Both hosts are set before the first search. The one in m_serviceHost is asked at each of the
    // two searches, and neither direct send may leave m_net aimed at a single host.
    client->m_serviceHost = String(INTRUDER);
    client->m_lastHost = String("127.0.0.4");
    client->init(port);
    EXPECT_TRUE(client->search(String("media")));
    EXPECT_TRUE(client->search(String("media")));
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"whois;", "search;media;", "search;media;"}));
    EXPECT_EQ(intruder->texts(), (Ev{"search;media;", "search;media;"}));
    EXPECT_EQ(last.texts(), (Ev{"search;media;"}));  // the remembered host: first search only
    EXPECT_EQ(client->m_net.m_host, String("255.255.255.255"));
}

// In the table the same confirmation connects a searching client, because reach() has already made
// the service's host known. Here no offer has come, so there is no host to accept it from.
TEST_F(ClientTest, ConfirmationBeforeAnyOfferIsIgnored)
{
    client->init(port);
    client->search(String("media"));
    settle();
    fromPeer("connect;media;127.0.0.2;7001;");
    settle();
    EXPECT_EQ(client->m_state, c4Client::STATE_SEARCHING);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ClientTest, SearchReopensAClosedPortAndResetsTheDestination)
{
    reach(2);
    client->search(String("media"));
    // During the session the destination was the service's host; without this reset the search
    // would reach that host alone.
    EXPECT_EQ(client->m_net.m_host, String("255.255.255.255"));

    WifiManager::RaiseDisconnected();
    settle();
    EXPECT_FALSE(client->m_net.opened());
    peer->clear();
    EXPECT_TRUE(client->search(String("media")));
    EXPECT_TRUE(client->m_net.opened());
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"search;media;"}));
}

TEST_F(ClientTest, EventNamesMatchWithoutCase)
{
    // The relay takes the client's place as receiver of m_net's events, so the whole session start
    // has to work through it.
    zimtest::ShoutingRelay<c4Client> shouter(client.get());
    client->init(port);
    client->m_net.setCallback(&shouter);
    peer->offerOnSearch = peer->confirmOnOpen = true;
    client->search(String("media"));
    EXPECT_TRUE(pumpUntil([&] { return client->connected(); }));
}

TEST_F(ClientTest, WifiSwitchedOnByTheClientIsSwitchedOffByDone)
{
    auto& p = Osp::Device::profile();
    p.wifi = Osp::Device::WifiMode::OFF_ACTIVATABLE;
    client->init(port);
    settle();
    EXPECT_FALSE(client->m_net.opened());
    EXPECT_TRUE(peer->texts().empty());

    EXPECT_TRUE(client->wifiActivate());
    EXPECT_TRUE(client->m_wifiSwitchedOn);
    // wifiActivate() only starts the switch; the radio is on after the delay. The client then
    // opens the port and searches by itself, with an empty name because search() was never called.
    clock.advance(p.wifiSwitchDelayMs);
    settle();
    EXPECT_TRUE(client->wifiON());
    EXPECT_TRUE(client->m_net.opened());
    EXPECT_EQ(peer->texts(), (Ev{"whois;", "search;;"}));

    // m_wifiSwitchedOn makes done() switch the radio off again, and this too takes the delay to
    // show.
    client->done();
    EXPECT_FALSE(client->m_net.opened());
    clock.advance(p.wifiSwitchDelayMs);
    settle();
    EXPECT_FALSE(client->wifiON());
    EXPECT_EQ(events.events, Ev{"peer_close:"});  // the radio going off is a loss like any other; no name yet
}

TEST_F(ClientTest, RefusedActivationChangesNothing)
{
    Osp::Device::profile().wifi = Osp::Device::WifiMode::OFF;
    client->init(port);
    EXPECT_FALSE(client->wifiActivate());
    EXPECT_FALSE(client->m_wifiSwitchedOn);
    // Leaves time for a late switch-on, so the checks below do not pass merely by looking too
    // early.
    clock.advance(1000);
    settle();
    EXPECT_FALSE(client->wifiON());
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ClientTest, DoneEndsTheSessionButLeavesTheUsersWifiOn)
{
    reach(2);
    client->done();
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"close;media;"}));
    EXPECT_FALSE(client->m_net.opened());
    // The radio was on before init(), so done() must leave it alone; the wait would reveal a
    // delayed switch-off.
    clock.advance(1000);
    settle();
    EXPECT_TRUE(client->wifiON());
}
