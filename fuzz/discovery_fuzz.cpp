// Arbitrary bytes as discovery datagrams reaching the Wi-Fi client while it
// searches for "media". Each line feed ends one datagram; its first byte picks
// the sender (the host the session's request went to, a stranger, no address,
// or the usual service address) and how far the clock moves on first. The
// client's port stays closed, so nothing is sent anywhere. The sender rules
// are checked after every datagram:
//  - "peer_open" only from a host an open request went to, never while
//    connected, and with a port in 1..65535;
//  - "peer_close" only in a session or an open round;
//  - one line asks at most one more host, a round never asks more than
//    MAX_CANDIDATES hosts besides the preferred ones, and while connected no
//    offer from a stranger is taken;
//  - a line with no known keyword changes nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSandbox.h"
#include "net/bCallback.h"
#include "net/c4Client.h"
#include "platform/base/String.h"

using Osp::Base::String;

namespace {

constexpr int MAX_DATAGRAMS = 32;

struct Events : bCallback {
    int opens = 0;
    int closes = 0;
    void onCallback(const String& name, bCaller*, void*) override
    {
        if (name.EqualsIgnoreCase(u"peer_open")) ++opens;
        if (name.EqualsIgnoreCase(u"peer_close")) ++closes;
    }
};

struct Discovery : zimfuzz::Sandbox {
    std::optional<c4Client> client;
    Events events;
    // The first client is made here, so that the platform's Wi-Fi registry
    // exists before this state and is destroyed after it.
    Discovery() { client.emplace(); }
};

bool startsWithKeyword(const String& line)
{
    for (const char16_t* keyword : {u"server;", u"connect;", u"close;"}) {
        const String k(keyword);
        if (line.GetLength() >= k.GetLength() - 1 &&
            line.Mid(0, k.GetLength() - 1).EqualsIgnoreCase(k.Mid(0, k.GetLength() - 1)))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Discovery& d = zimfuzz::once<Discovery>();
    d.client.reset();  // every input starts from a new client
    c4Client& c = d.client.emplace();
    c.setCallback(&d.events);
    c.m_name = String("media");
    c.m_state = c4Client::STATE_SEARCHING;
    // Clock steps around every limit; at least 1 ms.
    static const long long STEPS[8] = {1,
                                       10,
                                       500,
                                       c4Client::OPEN_RETRY_MS - 1,
                                       c4Client::OPEN_INTERVAL_MS,
                                       c4Client::OPEN_TIMEOUT_MS - 1,
                                       c4Client::OPEN_TIMEOUT_MS,
                                       60000};

    size_t start = 0;
    for (int n = 0; start < size && n < MAX_DATAGRAMS; ++n) {
        const uint8_t pick = data[start++];
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        String line = String::FromLatin1(reinterpret_cast<const char*>(data + start), static_cast<int>(end - start));
        start = end + 1;

        const Osp::Net::Ip4Address offerHost = c.offerHost();
        const String senders[] = {offerHost.IsAny() ? String() : offerHost.ToString(), String("127.0.0.3"), String(),
                                  String("127.0.0.2")};
        const String sender = senders[pick % 4];
        d.clock.advance(STEPS[(pick >> 2) % 8]);
        const int state = c.m_state;
        const int asked = c.candidateCount();
        const int opens = d.events.opens, closes = d.events.closes;
        c.m_net.notePeer(sender.IsEmpty() ? Osp::Net::Ip4Address() : Osp::Net::Ip4Address(sender));
        c.onCallback(String("socket_string"), &c.m_net, &line);

        if (c.m_state < c4Client::STATE_CLOSED || c.m_state > c4Client::STATE_CONNECTED)
            zimfuzz::fail("state out of range");
        if (d.events.opens != opens) {
            if (d.events.opens != opens + 1) zimfuzz::fail("more than one peer_open for one line");
            if (sender.IsEmpty() || c.offerHost() != Osp::Net::Ip4Address(sender))
                zimfuzz::fail("peer_open from a host that is not the session's");
            if (state == c4Client::STATE_CONNECTED) zimfuzz::fail("peer_open while connected");
            if (c.m_state != c4Client::STATE_CONNECTED) zimfuzz::fail("peer_open without connecting");
            if (c.m_serverPort < 1 || c.m_serverPort > 65535) zimfuzz::fail("session port outside 1..65535");
            if (c.m_serverIP.IsEmpty()) zimfuzz::fail("session without an address");
        }
        if (d.events.closes != closes) {
            if (d.events.closes != closes + 1) zimfuzz::fail("more than one peer_close for one line");
            if (state <= c4Client::STATE_SEARCHING) zimfuzz::fail("peer_close while not in a session");
            if (c.m_state != c4Client::STATE_SEARCHING) zimfuzz::fail("peer_close did not return to searching");
        }
        if (c.candidateCount() > asked + 1) zimfuzz::fail("one line asked more than one host");
        if (c.candidateCount() > c4Client::MAX_CANDIDATES + 2) zimfuzz::fail("a round asked too many hosts");
        if (state == c4Client::STATE_CONNECTED && c.m_state == c4Client::STATE_OPENING && sender != senders[0])
            zimfuzz::fail("a stranger's offer taken during a session");
        if (!startsWithKeyword(line) && (c.m_state != state || c.candidateCount() != asked))
            zimfuzz::fail("a line without a keyword changed the client");
        if (c.m_name != String("media")) zimfuzz::fail("the searched name changed");
    }
    return 0;
}
