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
        peer->offerOnSearch = peer->confirmOnOpen = true;
        client->search(String("media"));
        ASSERT_TRUE(pumpUntil([&] { return client->m_state == c4Client::STATE_CONNECTED; }));
        peer->offerOnSearch = peer->confirmOnOpen = false;
        settle();
        clock.advance(c4Client::OPEN_INTERVAL_MS);  // the next offer may be answered
        if (state == c4Client::STATE_OPENING) fromPeer("server;media;127.0.0.2;");
        if (state == c4Client::STATE_SEARCHING) client->search(String("media"));
        if (state == c4Client::STATE_CLOSED) client->close();
        settle();
        if (state == c4Client::STATE_OPENING) clock.advance(c4Client::OPEN_INTERVAL_MS);
        ASSERT_EQ(client->m_state, state);
        events.events.clear();
        peer->clear();
    }
    void fromPeer(const std::string& text) { ASSERT_TRUE(peer->sendText(PHONE, port, text)); }
    void fromIntruder(const std::string& text) { ASSERT_TRUE(intruder->sendText(PHONE, port, text)); }

    std::unique_ptr<TestPeer> peer, intruder;
    std::unique_ptr<c4Client> client;
    Recorder events;
};

constexpr int CLOSED = c4Client::STATE_CLOSED;
constexpr int SEARCHING = c4Client::STATE_SEARCHING;
constexpr int OPENING = c4Client::STATE_OPENING;
constexpr int CONNECTED = c4Client::STATE_CONNECTED;

using Ev = std::vector<std::string>;
const Ev NONE;
const Ev OPEN{"peer_open:media"};
const Ev CLOSE{"peer_close:media"};

}  // namespace

TEST_F(ClientTest, SessionStartsOverLoopback)
{
    peer->offerOnSearch = peer->confirmOnOpen = true;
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
const Step STEPS[] = {
    {CONNECTED, "offer", OPENING, NONE, {OPEN_REQUEST}},
    {CONNECTED, "offer other", CONNECTED, NONE, {}},
    {CONNECTED, "confirm", CONNECTED, NONE, {}, 7000},
    {CONNECTED, "end", SEARCHING, CLOSE, {}},
    {CONNECTED, "END", SEARCHING, CLOSE, {}},
    {CONNECTED, "end other", CONNECTED, NONE, {}},
    {CONNECTED, "user close", CLOSED, NONE, {USER_CLOSE_SENT}},
    {CONNECTED, "wifi lost", SEARCHING, CLOSE, {}},
    {CONNECTED, "wifi off", SEARCHING, CLOSE, {}},
    {OPENING, "confirm", CONNECTED, OPEN, {}, 7001, "127.0.0.2"},
    {OPENING, "CONNECT empty address", CONNECTED, OPEN, {}, 7002, "127.0.0.2"},
    {OPENING, "confirm Media", OPENING, NONE, {}},
    {OPENING, "end", SEARCHING, CLOSE, {}},
    {OPENING, "user close", CLOSED, NONE, {USER_CLOSE_SENT}},
    {OPENING, "wifi lost", SEARCHING, CLOSE, {}},
    {SEARCHING, "offer", OPENING, NONE, {OPEN_REQUEST}},
    {SEARCHING, "SERVER", OPENING, NONE, {OPEN_REQUEST}},
    {SEARCHING, "confirm", CONNECTED, OPEN, {}, 7001},
    {SEARCHING, "end", SEARCHING, NONE, {}},
    {SEARCHING, "user close", SEARCHING, NONE, {}},
    {SEARCHING, "wifi lost", SEARCHING, CLOSE, {}},
    {SEARCHING, "wifi off", SEARCHING, CLOSE, {}},
    {CLOSED, "offer", OPENING, NONE, {OPEN_REQUEST}},
    {CLOSED, "confirm", CONNECTED, OPEN, {}, 7001},
    {CLOSED, "end", CLOSED, NONE, {}},
    {CLOSED, "user close", CLOSED, NONE, {USER_CLOSE_SENT}},
    {CLOSED, "wifi lost", SEARCHING, CLOSE, {}},
};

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

const std::string STRANGER_OFFER = "server;media;127.0.0.3;";
const std::string STRANGER_CONFIRM = "connect;media;127.0.0.3;7009;";

const SenderCase SENDER_CASES[] = {
    // A session is the session's service's alone.
    {CONNECTED, true, {STRANGER_OFFER}, CONNECTED, 7000},
    {CONNECTED, true, {STRANGER_OFFER, STRANGER_CONFIRM}, CONNECTED, 7000},
    {CONNECTED, true, {"server;media;127.0.0.2;"}, CONNECTED, 7000},  // naming the service does not help
    {CONNECTED, true, {STRANGER_OFFER, "close;media;"}, CONNECTED, 7000},
    {CONNECTED, true, {"close;media;"}, CONNECTED, 7000},
    {CONNECTED, true, {STRANGER_CONFIRM}, CONNECTED, 7000},
    // An open request under way waits for its own service.
    {OPENING, true, {STRANGER_OFFER}, OPENING, 7000},
    {OPENING, true, {STRANGER_OFFER, STRANGER_CONFIRM}, OPENING, 7000},
    {OPENING, true, {STRANGER_CONFIRM}, OPENING, 7000},
    {OPENING, true, {"close;media;"}, OPENING, 7000},
    // ... until the round ends unconfirmed with a new search: then any service may answer.
    {OPENING, true, {STRANGER_OFFER}, OPENING, 7000, true, c4Client::OPEN_TIMEOUT_MS},
    // While searching, a confirmation without an offer is no session.
    {SEARCHING, true, {STRANGER_CONFIRM}, SEARCHING, 7000},
    {CLOSED, true, {STRANGER_CONFIRM}, CLOSED, 7000},
    // Port fields: a number in 1..65535, nothing else.
    {OPENING, false, {"connect;media;;0;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;65536;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;-80;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;99999999999999999999;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;port;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;80x;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;; 80;"}, OPENING, 7000},
    {OPENING, false, {"connect;media;;65535;"}, CONNECTED, 65535},
    {OPENING, false, {"connect;media;;+1;"}, CONNECTED, 1},
};

// Every way a stranger on the network might end, take over or redirect a
// session, against each state; and the confirmation's port field forms.
class ClientSenders : public ClientTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(ClientSenders, SpoofedSendersAndPortFieldsCannotMoveTheSession)
{
    const SenderCase& c = GetParam();
    reach(c.from);
    if (c.waitFirst > 0) {
        clock.advance(c.waitFirst);
        client->tick();
        settle();
    }
    for (const std::string& l : c.lines) {
        c.byIntruder ? fromIntruder(l) : fromPeer(l);
        settle();
    }
    EXPECT_EQ(client->m_state, c.to);
    EXPECT_EQ(client->m_serverPort, c.serverPort);
    EXPECT_EQ(client->m_serverIP, String(PEER));
    EXPECT_EQ(events.events, c.to == CONNECTED && c.from != CONNECTED ? OPEN : NONE);
    bool opened = false;
    for (const std::string& t : intruder->texts()) opened = opened || t.rfind("open;", 0) == 0;
    EXPECT_EQ(opened, c.intruderGetsOpen);
}

INSTANTIATE_TEST_SUITE_P(StatesAndSenders, ClientSenders, ::testing::ValuesIn(SENDER_CASES));

TEST_F(ClientTest, AFloodOfOffersGetsOneOpenRequestPerHost)
{
    reach(SEARCHING);
    // A stranger's offers naming another host: one reflection, not one each,
    // whatever address the next ones name.
    for (int i = 0; i < 50; ++i) fromIntruder("server;media;127.0.0.2;");
    for (int i = 0; i < 50; ++i) fromIntruder("server;media;127.0.0.9;");
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"open;media;127.0.0.3;bada phone:02:00:00:00:00:01;"}));
    // The named host was asked already: its own offers add nothing.
    peer->clear();
    for (int i = 0; i < 50; ++i) fromPeer("server;media;127.0.0.2;");
    settle();
    EXPECT_TRUE(peer->texts().empty());
    EXPECT_EQ(client->candidateCount(), 1);
}

// Each host that offers after a search is asked, up to a limit; the
// remembered and the user's host always; and whoever of them confirms first
// opens the session.
TEST_F(ClientTest, DecoysCostTheRealServiceNothing)
{
    struct Case {
        const char* what;
        int decoys;  // strangers offering (each naming itself) before the service
        bool serviceRemembered;
        bool serviceAsked;
    };
    const Case cases[] = {
        {"one decoy", 1, false, true},
        {"decoys up to the limit", c4Client::MAX_CANDIDATES - 1, false, true},
        {"more decoys than the limit", c4Client::MAX_CANDIDATES, false, false},
        {"remembered service after many decoys", c4Client::MAX_CANDIDATES + 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<std::unique_ptr<TestPeer>> decoys;
        for (int i = 0; i < c.decoys; ++i) {
            decoys.push_back(std::make_unique<TestPeer>("127.0.1." + std::to_string(i + 1), port));
            ASSERT_TRUE(decoys.back()->ok());
        }
        if (c.serviceRemembered) client->setLastHost(Osp::Net::Ip4Address(String(PEER)));
        client->init(port);
        client->search(String("media"));
        settle();
        for (auto& d : decoys) d->sendText(PHONE, port, "server;media;" + d->address() + ";");
        settle();
        peer->clear();
        peer->confirmOnOpen = true;
        fromPeer("server;media;127.0.0.2;");
        settle();
        EXPECT_EQ(client->connected(), c.serviceAsked);
        EXPECT_EQ(peer->texts(), c.serviceAsked ? Ev{OPEN_REQUEST} : NONE);
        // One open request for each decoy within the limit, none beyond.
        for (size_t i = 0; i < decoys.size(); ++i)
            EXPECT_EQ(decoys[i]->texts().size(), i < c4Client::MAX_CANDIDATES ? 1u : 0u) << decoys[i]->address();
        if (c.serviceAsked) {
            EXPECT_EQ(client->m_serverIP, String(PEER));
            EXPECT_EQ(client->offerHost(), Osp::Net::Ip4Address(String(PEER)));
            EXPECT_EQ(client->m_net.m_host, String(PEER));
        }
        // A decoy that confirms after the service changes nothing.
        if (!decoys.empty()) {
            decoys[0]->sendText(PHONE, port, "connect;media;;7100;");
            settle();
            EXPECT_EQ(client->m_serverPort, c.serviceAsked ? 7000 : 7100);
        }
    }
}

// A lost open request or confirmation costs a second, not the round; an
// unconfirmed round ends with a new search, giving up every request in it.
TEST_F(ClientTest, AnUnansweredOpenRequestIsRepeatedThenGivenUp)
{
    reach(SEARCHING);
    fromPeer("server;media;127.0.0.2;");
    settle();
    struct Step {
        long long at;  // ms after the open request
        Ev peerGets;
        int state;
    };
    const Step steps[] = {
        {c4Client::OPEN_RETRY_MS - 1, {OPEN_REQUEST}, OPENING},
        {c4Client::OPEN_RETRY_MS, {OPEN_REQUEST, OPEN_REQUEST}, OPENING},
        {2 * c4Client::OPEN_RETRY_MS, {OPEN_REQUEST, OPEN_REQUEST, OPEN_REQUEST}, OPENING},
        {c4Client::OPEN_TIMEOUT_MS - 1, {OPEN_REQUEST, OPEN_REQUEST, OPEN_REQUEST}, OPENING},
        {c4Client::OPEN_TIMEOUT_MS, {OPEN_REQUEST, OPEN_REQUEST, OPEN_REQUEST, "search;media;"}, SEARCHING},
    };
    long long at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        clock.advance(step.at - at);
        at = step.at;
        client->tick();
        settle();
        EXPECT_EQ(peer->texts(), step.peerGets);
        EXPECT_EQ(client->m_state, step.state);
    }
    EXPECT_EQ(client->m_net.m_host, String("255.255.255.255"));
}

TEST_F(ClientTest, SearchesAlsoGoToTheUsersAndTheLastServiceHost)
{
    TestPeer last("127.0.0.4", port);
    ASSERT_TRUE(last.ok());
    client->setServiceHost(Osp::Net::Ip4Address(String(INTRUDER)));
    client->setLastHost(Osp::Net::Ip4Address(String("127.0.0.4")));
    client->init(port);
    EXPECT_TRUE(client->search(String("media")));
    EXPECT_TRUE(client->search(String("media")));
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"whois;", "search;media;", "search;media;"}));
    EXPECT_EQ(intruder->texts(), (Ev{"search;media;", "search;media;"}));
    EXPECT_EQ(last.texts(), (Ev{"search;media;"}));  // the remembered host: first search only
    EXPECT_EQ(client->m_net.m_host, String("255.255.255.255"));
}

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
    reach(CONNECTED);
    client->search(String("media"));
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
    clock.advance(p.wifiSwitchDelayMs);
    settle();
    EXPECT_TRUE(client->wifiON());
    EXPECT_TRUE(client->m_net.opened());
    EXPECT_EQ(peer->texts(), (Ev{"whois;", "search;;"}));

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
    clock.advance(1000);
    settle();
    EXPECT_FALSE(client->wifiON());
    EXPECT_TRUE(events.events.empty());
}

TEST_F(ClientTest, DoneEndsTheSessionButLeavesTheUsersWifiOn)
{
    reach(CONNECTED);
    client->done();
    settle();
    EXPECT_EQ(peer->texts(), (Ev{"close;media;"}));
    EXPECT_FALSE(client->m_net.opened());
    clock.advance(1000);
    settle();
    EXPECT_TRUE(client->wifiON());
}
