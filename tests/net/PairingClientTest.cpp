// The remote's side of pairing by key, against a scripted service: our
// service's sealed confirmation opens a keyed session, a service without keys
// is served as before, and a PC whose pinned key is not proven gets nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/c4Client.h"
#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"
#include "platform/security/SessionKeys.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TestPeer.h"

using namespace zimtest;
using namespace Osp::Security;
using Osp::Base::String;

namespace {

// Splits at semicolons. The one added to the line flushes the last field, so a line that already
// ends in one gets an empty field at the end: "pair;media;" gives "pair", "media" and "".
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> f;
    std::string field;
    for (char c : line + ";")
        if (c == ';') f.push_back(std::exchange(field, {}));
        else field += c;
    return f;
}

class PairingClientTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // One test calls SetUp again for each of its cases, and events left from the case before
        // would be taken for this one's.
        events = Recorder{};
        peer = std::make_unique<TestPeer>(PEER, port);
        ASSERT_TRUE(peer->ok());
        client = std::make_unique<c4Client>();
        client->setCallback(&events);
        client->setIdentity(phoneKeys);
        // Reads pin when the client asks, not now, so a test may set it after SetUp. Hosts other
        // than PEER count as not pinned.
        client->pinned = [this](const Osp::Net::Ip4Address& host, Key& key) {
            if (!pin || host.ToString() != String(PEER)) return false;
            key = *pin;
            return true;
        };
    }
    void TearDown() override
    {
        // The client goes first because its callback and its pinned function refer to members of
        // this fixture, and events, declared later, would otherwise be destroyed before it.
        client.reset();
        peer.reset();
        NetTest::TearDown();
    }
    // Search, offer, and the open request's pair line (the phone's keys).
    void toOpenRequest()
    {
        client->init(port);
        client->search(String("media"));
        ASSERT_TRUE(peer->sendText(PHONE, port, "server;media;127.0.0.2;"));
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& d : peer->received())
                if (d.bytes.rfind("open;media;", 0) == 0) return true;
            return false;
        }));
        for (const auto& d : peer->received()) {
            if (d.bytes.rfind("open;media;", 0) != 0) continue;
            // The datagram holds two lines. A service that stops at the first zero sees just the
            // open line, and the pair line behind it carries the keys.
            const size_t nul = d.bytes.find('\0');
            ASSERT_NE(nul, std::string::npos);
            EXPECT_EQ(d.bytes.substr(0, nul), "open;media;127.0.0.2;bada phone:02:00:00:00:00:01;")
                << "the open line as a service without keys reads it";
            std::string rest = d.bytes.substr(nul + 1);
            // The last terminator is dropped so that it does not end up inside a field.
            if (!rest.empty() && rest.back() == '\0') rest.pop_back();
            const auto f = fieldsOf(rest);
            ASSERT_GE(f.size(), 4u);
            EXPECT_EQ(f[0], "pair");
            // Fields 2 and 3 are the phone's lasting key and its key for this session.
            // keyedConfirm needs both, so it can only be called after this helper.
            ASSERT_TRUE(PairingKeys::keyFromText(f[2], sentKey));
            ASSERT_TRUE(PairingKeys::keyFromText(f[3], sentEphemeral));
        }
        EXPECT_EQ(sentKey, phoneKeys.publicKey);
    }
    // Our service's confirmation, made with `as` (the PC's key, or an impostor's).
    std::string keyedConfirm(const KeyPair& as)
    {
        // Derives the session keys from both key pairs as the service would, keeps its end of the
        // channel in serviceEnd, and returns the connect line, a zero and the pair line with the
        // two public keys and the proof. Each call makes a new ephemeral pair and replaces
        // serviceEnd.
        const KeyPair ephemeral = PairingKeys::newKeyPair();
        SessionKeys keys;
        EXPECT_TRUE(SessionKeys::forService(as, ephemeral, sentKey, sentEphemeral, keys));
        serviceEnd = SealedChannel(keys);
        return std::string("connect;media;;7000;") + '\0' + "pair;media;" + PairingKeys::keyText(as.publicKey) + ";" +
               PairingKeys::keyText(ephemeral.publicKey) + ";" +
               PairingKeys::bytesText(keys.confirm.data(), keys.confirm.size()) + ";";
    }
    bool opened()
    {
        // The result of the wait is ignored because some cases expect no event, and then it has to
        // run out. Only the first event counts, so anything reported ahead of peer_open makes this
        // false.
        pumpUntil([&] { return !events.events.empty(); }, 300);
        return !events.events.empty() && events.events[0] == "peer_open:media";
    }

    std::unique_ptr<TestPeer> peer;
    std::unique_ptr<c4Client> client;
    Recorder events;
    KeyPair phoneKeys = PairingKeys::newKeyPair();
    KeyPair pcKeys = PairingKeys::newKeyPair();
    // Null means that no key is pinned. SetUp leaves it alone, so a test that repeats SetUp must
    // set it each time.
    const Key* pin = nullptr;
    Key sentKey{}, sentEphemeral{};
    SealedChannel serviceEnd;
};

TEST_F(PairingClientTest, OurServicesConfirmationOpensASealedSession)
{
    toOpenRequest();
    // Only the service's lasting key, with no connect line and no proof: enough for the pairing
    // code, not for a session.
    ASSERT_TRUE(peer->sendText(PHONE, port, "pair;media;" + PairingKeys::keyText(pcKeys.publicKey) + ";"));
    // The condition is never true, so the loop runs for the whole wait and a session opened too
    // early would be recorded.
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(events.events.empty()) << "the owner is asked: no session yet";
    EXPECT_EQ(client->pairingCode().ToLatin1(), PairingKeys::pairingCode(phoneKeys.publicKey, pcKeys.publicKey));

    ASSERT_TRUE(peer->sendText(PHONE, port, keyedConfirm(pcKeys)));
    ASSERT_TRUE(opened());
    EXPECT_TRUE(client->keyed());
    EXPECT_EQ(client->serviceKey(), pcKeys.publicKey);
    EXPECT_TRUE(client->pairingCode().IsEmpty());
    // Both ends seal with the same session keys.
    const std::string text = "media.next";
    uint8_t frame[64], back[64];
    const size_t n =
        client->m_channel.seal(reinterpret_cast<const uint8_t*>(text.data()), text.size(), frame, sizeof frame);
    // serviceEnd got its keys in keyedConfirm, so it can open the client's frame only if both
    // sides derived the same ones.
    ASSERT_EQ(serviceEnd.open(frame, n, back, sizeof back), static_cast<long>(text.size()));
}

TEST_F(PairingClientTest, WhatAPcProvesDecidesTheSession)
{
    const KeyPair impostor = PairingKeys::newKeyPair();
    // An unknown service may go without keys, but a pinned address demands proof of that very key.
    // The impostor's confirmation is complete and agrees with its own key; it fails because that
    // key is not the pinned one.
    const struct {
        const char* name;
        bool pinned;
        int confirm;  // 0 plain, 1 keyed by the PC, 2 keyed by another key
        bool opens;
        bool keyed;
        bool warns;
    } cases[] = {
        {"a service without keys, unknown", false, 0, true, false, false},
        {"a service without keys at a pinned address", true, 0, false, false, true},
        {"our service, pinned", true, 1, true, true, false},
        {"another key at a pinned address", true, 2, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the state that the framework or the previous case set up, then starts again with a
        // new client, peer and port. The key pairs are members made once, so they stay the same
        // across cases.
        TearDown();
        SetUp();
        pin = c.pinned ? &pcKeys.publicKey : nullptr;
        toOpenRequest();
        // Built only after toOpenRequest, since the keyed variants are computed from the keys this
        // case's client has just sent.
        const std::string confirm = c.confirm == 0   ? std::string("connect;media;;7000;")
                                    : c.confirm == 1 ? keyedConfirm(pcKeys)
                                                     : keyedConfirm(impostor);
        ASSERT_TRUE(peer->sendText(PHONE, port, confirm));
        // Has to come before the checks below, because it runs the loop that delivers the
        // confirmation to the client.
        EXPECT_EQ(opened(), c.opens) << (events.events.empty() ? "" : events.events[0]);
        EXPECT_EQ(client->keyed(), c.keyed);
        EXPECT_EQ(!client->keyWarning().IsEmpty(), c.warns) << client->keyWarning().ToLatin1();
    }
}

}  // namespace
