/*
 * Runs a bNetPort against a scripted TestPeer over loopback and checks the exact bytes a write
 * sends, the lines a read makes of arriving datagrams, and the states in which the port refuses to
 * work. Incoming data goes through the event loop: pumpUntil or settle turns it, the port reports
 * socket_receive to the Reader, and the Reader calls readStrings, which hands each line back as a
 * socket_string event. Tests that need data to stay waiting switch the Reader's reading off or
 * remove the callback. The device profile's redirect, local address and wifi mode decide where
 * sends go and whether they go at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/bNetPort.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TestPeer.h"

using namespace zimtest;
using Osp::Base::String;
using Osp::Net::NetEndPoint;
using Osp::Net::Sockets::Socket;

namespace {

// Reads the port on every receive notice, as the real receivers do.
struct Reader : Recorder {
    // While false, a notice leaves the datagram waiting in the socket, so the test itself chooses
    // when to call readStrings.
    bool read = true;
    void onCallback(const String& name, bCaller* caller, void* data) override
    {
        // Recorded before the read, because readStrings calls back into this method with
        // socket_string; the notice then stands ahead of its lines in events.
        Recorder::onCallback(name, caller, data);
        if (read && name == String("socket_receive")) static_cast<bNetPort*>(caller)->readStrings();
    }
    // Keeps what follows "socket_string:", which is 14 characters, in order of arrival. An empty
    // line from the port would show up here as "", so an expected list without one also proves
    // that none was reported.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("socket_string:", 0) == 0) out.push_back(e.substr(14));
        return out;
    }
};

class NetPortTest : public NetTest {
protected:
    void SetUp() override
    {
        // Must come first: it picks the port number that peer and net share. Only the addresses
        // PEER and PHONE tell the two ends apart.
        NetTest::SetUp();
        peer = std::make_unique<TestPeer>(PEER, port);
        ASSERT_TRUE(peer->ok());
        net.setCallback(&reader);
    }
    void TearDown() override
    {
        // The observer is static to Socket and may refer to a test's local variables, so it is
        // removed before the port closes and before another test runs.
        Socket::SetSendObserver(nullptr);
        net.close();
        peer.reset();
        NetTest::TearDown();
    }

    std::unique_ptr<TestPeer> peer;
    bNetPort net{1001};
    // Declared after net and therefore destroyed before it, which is why TearDown closes the port
    // while this callback still exists.
    Reader reader;
};

}  // namespace

TEST_F(NetPortTest, WriteSendsOneByteTextWithOneTerminator)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    // Expected bytes that contain a zero are built with an explicit length, since a plain literal
    // would end at it: "search;media;" is 13 characters and 14 bytes with its terminator. The
    // longest datagram is 2048 bytes, so 3000 characters are cut to 2047 and a zero.
    const Case cases[] = {
        {u"search;media;", std::string("search;media;\0", 14)},
        {std::u16string(3000, u'x'), std::string(2047, 'x') + std::string(1, '\0')},
        // A code unit that fits a byte goes as that byte (Latin-1 round-trips);
        // a text with any wider one goes as UTF-8, cut before a character.
        {u"b\u00E9", std::string("b\xE9\0", 3)},
        {u"a\u20ACb\u00E9", std::string("a\xE2\x82\xAC"
                                        "b\xC3\xA9\0",
                                        8)},
        {u"ab" + std::u16string(1000, u'\u20AC'), "ab" +
                                                      [] {
                                                          std::string s;
                                                          // "ab" and 681 characters of 3 bytes make 2045
                                                          // bytes. One more would make 2048, past the 2047
                                                          // that leave room for the terminator, so the cut
                                                          // falls before it.
                                                          for (int i = 0; i < 681; ++i) s += "\xE2\x82\xAC";
                                                          return s;
                                                      }() +
                                                      std::string(1, '\0')},
    };
    ASSERT_TRUE(net.open(PEER, true, true, port));
    for (const Case& c : cases) {
        peer->clear();
        EXPECT_TRUE(net.write(String(c.text), true));
        ASSERT_TRUE(pumpUntil([&] { return !peer->received().empty(); }));
        // Gives a second datagram time to turn up, so that the count below proves the text went
        // out as exactly one.
        settle();
        ASSERT_EQ(peer->received().size(), 1u);
        EXPECT_EQ(peer->received()[0].bytes, c.bytes);
    }
    // Text that is bytes already goes out the same, cut at the same length.
    for (const Case& c : {cases[0], cases[1], cases[2]}) {
        peer->clear();
        // These three texts have only code units up to 0xFF, so ToLatin1 can hold them; the cases
        // with U+20AC are left out because it has no single byte there.
        EXPECT_TRUE(net.write(String(c.text).ToLatin1().c_str(), true));
        ASSERT_TRUE(pumpUntil([&] { return !peer->received().empty(); }));
        settle();
        ASSERT_EQ(peer->received().size(), 1u);
        EXPECT_EQ(peer->received()[0].bytes, c.bytes);
    }
}

// A zero byte ends a line and so does the end of the datagram; empty pieces between, before or
// after zeros give no event. A datagram of 3000 bytes yields its first 2047, and the rest does not
// come back as another line.
TEST_F(NetPortTest, ReadStringsCutsEachDatagramAtZeroBytes)
{
    struct Case {
        std::vector<std::string> datagrams;
        std::vector<std::string> lines;
    };
    const std::string z(1, '\0');
    const Case cases[] = {
        {{"a" + z + "b" + z}, {"a", "b"}},
        {{"a" + z + z + "b"}, {"a", "b"}},
        {{"abc"}, {"abc"}},
        {{z}, {}},
        {{z + "lead"}, {"lead"}},
        {{"ab", "cd"}, {"ab", "cd"}},  // never joined across reads
        {{std::string(3000, 'y')}, {std::string(2047, 'y')}},
        {{"", "z" + z}, {"z"}},  // an empty datagram is dropped unseen
    };
    ASSERT_TRUE(net.open(PEER, true, true, port));
    for (const Case& c : cases) {
        reader.events.clear();
        for (const std::string& d : c.datagrams) ASSERT_TRUE(peer->sendBytes(PHONE, port, d));
        EXPECT_TRUE(settle()) << "loop kept busy";
        EXPECT_EQ(reader.lines(), c.lines) << "case " << (&c - cases);
        EXPECT_EQ(net.remain(), 0);
        EXPECT_EQ(net.m_peerIP, String(PEER));
        // A datagram without a final zero, such as "abc", must not leave its text here, or it
        // would be joined to the first line of the next case.
        EXPECT_TRUE(net.m_line.IsEmpty());
    }
}

// The port is not asked for the next datagram's size before each receive:
// a lone empty datagram wakes the reader once, its read takes it, and it
// gives no line and no further wake-up.
TEST_F(NetPortTest, LoneEmptyDatagramGivesNoLineAndUnreadDataIsNoticedAgain)
{
    ASSERT_TRUE(net.open(PEER, true, true, port));
    ASSERT_TRUE(peer->sendBytes(PHONE, port, ""));
    EXPECT_TRUE(settle());
    EXPECT_LE(reader.events.size(), 1u);
    EXPECT_TRUE(reader.lines().empty());
    reader.events.clear();

    reader.read = false;
    ASSERT_TRUE(peer->sendText(PHONE, port, "late"));
    auto& loop = Osp::Device::EventLoop::instance();
    ASSERT_TRUE(pumpUntil([&] { return !reader.events.empty(); }));
    loop.runOnce(0);
    loop.runOnce(0);
    // One notice ended the pump and each of the two turns gave another: the loop repeats the
    // notice for as long as the datagram stays unread.
    EXPECT_EQ(reader.events, (std::vector<std::string>(3, "socket_receive")));
    EXPECT_TRUE(net.readStrings());
    EXPECT_EQ(reader.lines(), (std::vector<std::string>{"late"}));
    reader.events.clear();
    // The Reader still does not read, so a datagram left in the socket would be noticed again
    // here; silence proves that the direct call took it.
    EXPECT_TRUE(settle());
    EXPECT_TRUE(reader.events.empty());
}

TEST_F(NetPortTest, OneReadStringsTakesEverythingWaiting)
{
    ASSERT_TRUE(net.open(PEER, true, true, port));
    // Reading is off so that all 50 datagrams can pile up and a single readStrings call has to
    // drain them.
    reader.read = false;
    const int sent = 50;
    for (int i = 0; i < sent; ++i) ASSERT_TRUE(peer->sendText(PHONE, port, "report " + std::to_string(i)));
    ASSERT_TRUE(pumpUntil([&] { return !reader.events.empty(); }));  // queued by now: loopback is immediate
    EXPECT_TRUE(net.readStrings());
    const std::vector<std::string> lines = reader.lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(sent));
    EXPECT_EQ(lines.front(), "report 0");
    EXPECT_EQ(lines.back(), "report 49");
    EXPECT_EQ(net.m_peerIP, String(PEER));  // nothing more waiting does not forget the sender
    reader.events.clear();
    EXPECT_TRUE(net.readStrings());  // nothing waits: no line, no failure
    EXPECT_TRUE(reader.lines().empty());
}

TEST_F(NetPortTest, ReadIntoOneStringKeepsEachReadUpToItsTerminator)
{
    ASSERT_TRUE(net.open(PEER, true, true, port));
    // Without a callback nobody reads on the notice, and both datagrams wait for the read below.
    net.setCallback(nullptr);
    ASSERT_TRUE(peer->sendBytes(PHONE, port, std::string("ab\0cd", 5)));
    ASSERT_TRUE(peer->sendBytes(PHONE, port, "ef"));
    ASSERT_TRUE(pumpUntil([&] { return net.remain() > 0; }));
    String out("stale");
    EXPECT_TRUE(net.read(out));
    // The old content is replaced. The first datagram gives "ab", as "cd" lies behind its zero,
    // and the second is appended whole.
    EXPECT_EQ(out, String("abef"));
}

// An empty host means the broadcast address for the first open and localhost for the stream open
// at the end. The port binds to any local address, with the same number it sends to.
TEST_F(NetPortTest, OpenDefaultsAndDestinations)
{
    ASSERT_TRUE(net.open("", true, true, port));
    EXPECT_TRUE(net.opened());
    EXPECT_EQ(net.m_host, String("255.255.255.255"));
    ASSERT_NE(net.m_target, nullptr);
    EXPECT_EQ(net.m_target->ToString(), String("255.255.255.255:") + String(std::to_string(port).c_str()));
    NetEndPoint local;
    ASSERT_EQ(net.m_socket->GetLocalEndPoint(local), Osp::Base::E_SUCCESS);
    EXPECT_TRUE(local.GetAddress().IsAny());
    EXPECT_EQ(local.GetPort(), port);
    // The broadcast goes to the profile's redirect.
    EXPECT_TRUE(net.write(String("hello"), true));
    ASSERT_TRUE(pumpUntil([&] { return !peer->received().empty(); }));
    EXPECT_EQ(peer->texts(), (std::vector<std::string>{"hello"}));

    // The address is taken high byte first: 0x7F is 127 and the last byte 3.
    net.setIP4(0x7F000003u);
    EXPECT_EQ(net.m_host, String("127.0.0.3"));
    net.setIP("not an address");
    EXPECT_TRUE(net.m_target->GetAddress().IsAny());

    ASSERT_TRUE(net.open("", false, false, 80));
    EXPECT_EQ(net.m_host, String("localhost"));
    EXPECT_FALSE(net.m_udp);
    EXPECT_TRUE(net.opened());
    EXPECT_TRUE(net.m_peerIP.IsEmpty());
}

TEST_F(NetPortTest, ClosedPortRefusesEverything)
{
    uint8_t buffer[8] = {'x'};
    int count = -1;
    // The first round meets a port that was never opened, the second one that was opened and
    // closed again; both must refuse alike.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(net.opened());
        EXPECT_EQ(net.remain(), 0);
        EXPECT_FALSE(net.write(String("x"), true));
        EXPECT_FALSE(net.write(buffer, 1, &count));
        EXPECT_FALSE(net.read(buffer, 8, &count));
        EXPECT_FALSE(net.search(String("x"), false));
        EXPECT_EQ(net.m_target, nullptr);
        ASSERT_TRUE(net.open(PEER, true, true, port));
        net.close();
    }
}

TEST_F(NetPortTest, SearchSendsToTheSubnetAfterTheConnectionStarted)
{
    Osp::Device::profile().localAddress = "127.0.0.7";
    std::vector<std::string> sent;
    // Notes each destination in the order of sending, which lets the test see addresses where no
    // peer listens.
    Socket::SetSendObserver([&](const NetEndPoint& to, const void*, int) { sent.push_back(to.ToString().ToLatin1()); });
    ASSERT_TRUE(net.open(PEER, true, true, port));

    EXPECT_FALSE(net.search(String("search;media;"), false));  // no local address yet
    EXPECT_TRUE(sent.empty());

    ASSERT_TRUE(net.init());
    // The local address arrives with the connection_init event and not when init returns, so a
    // search has to wait for it.
    ASSERT_TRUE(pumpUntil([&] { return !reader.events.empty(); }));
    EXPECT_EQ(reader.events, (std::vector<std::string>{"connection_init:127.0.0.7"}));

    const std::string suffix = ":" + std::to_string(port);
    EXPECT_TRUE(net.search(String("search;media;"), false));
    // With false, one send goes to the subnet's .255 address, derived from the local 127.0.0.7.
    EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.255" + suffix}));

    sent.clear();
    EXPECT_TRUE(net.search(String("search;media;"), true));
    std::vector<std::string> expected;
    // With true, the search goes to each address from .0 to .255 in rising order except the
    // phone's own .7, which makes 255 sends.
    for (int i = 0; i <= 255; ++i)
        if (i != 7) expected.push_back("127.0.0." + std::to_string(i) + suffix);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(net.m_host, String("127.0.0.255"));
    net.done();
    EXPECT_EQ(net.m_connection, nullptr);
}

TEST_F(NetPortTest, WifiOffMeansNothingLeaves)
{
    using Osp::Device::WifiMode;
    ASSERT_TRUE(net.open(PEER, true, true, port));
    // A bare socket next to the port shows that the refusal comes from the socket layer and not
    // just from bNetPort.
    Socket raw;
    ASSERT_EQ(raw.Construct(Osp::Net::Sockets::NET_SOCKET_AF_IPV4, Osp::Net::Sockets::NET_SOCKET_TYPE_DATAGRAM,
                            Osp::Net::Sockets::NET_SOCKET_PROTOCOL_UDP),
              Osp::Base::E_SUCCESS);
    for (WifiMode mode : {WifiMode::OFF, WifiMode::OFF_ACTIVATABLE}) {
        Osp::Device::profile().wifi = mode;
        EXPECT_FALSE(net.write(String("search;media;"), true));
        int sent = -1;
        EXPECT_EQ(raw.SendTo("x", 1, NetEndPoint(Osp::Net::Ip4Address(String(PEER)), port), sent),
                  Osp::Base::E_NETWORK_UNAVAILABLE);
        EXPECT_EQ(sent, 0);
    }
    Osp::Device::profile().wifi = WifiMode::ON;
    EXPECT_TRUE(net.write(String("on"), true));
    settle();
    // Exactly one text: what was refused while wifi was off was not queued for later.
    EXPECT_EQ(peer->texts(), std::vector<std::string>{"on"});
}
