// Arbitrary bytes as discovery datagrams reaching the Wi-Fi client while it
// searches for "media". Each line feed ends one datagram; its first byte picks
// the sender (the host the last open request went to, a stranger, no address,
// or the usual service address) and how far the clock moves on first. The
// client's port stays closed, so nothing is sent anywhere. The sender rules
// are checked after every datagram:
//  - "peer_open" only from the open request's host, never while connected,
//    and with a port in 1..65535;
//  - "peer_close" only from that host and only after an offer;
//  - an offer is taken at most once per c4Client::OPEN_INTERVAL_MS, and while
//    an open request waits (up to OPEN_TIMEOUT_MS) or a session is open, only
//    from the host the open request went to;
//  - a line with no known keyword changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSandbox.h"
#include "net/bCallback.h"
#include "net/c4Client.h"
#include "platform/base/String.h"
#include "platform/system/SystemTime.h"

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
    c4Client client;
    Events events;
    Discovery() { client.setCallback(&events); }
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
    c4Client& c = d.client;
    c.m_name = String("media");
    c.m_state = c4Client::STATE_SEARCHING;
    c.m_offerHost.Clear();
    c.m_serverIP.Clear();
    c.m_serverPort = 0;
    c.m_openSent = false;
    c.m_openSentAt = 0;
    c.m_serviceHost.Clear();
    c.m_lastHost.Clear();
    // Clock steps around both limits; at least 1 ms, so every offer taken
    // leaves a new time stamp behind.
    static const long long STEPS[8] = {1,
                                       10,
                                       500,
                                       c4Client::OPEN_INTERVAL_MS - 1,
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

        const String offerHost = c.m_offerHost;
        const String senders[] = {offerHost, String("127.0.0.3"), String(), String("127.0.0.2")};
        const String sender = senders[pick % 4];
        d.clock.advance(STEPS[(pick >> 2) % 8]);
        long long now = 0;
        Osp::System::SystemTime::GetTicks(now);
        const bool openSent = c.m_openSent;
        const long long openSentAt = c.m_openSentAt;
        const int state = c.m_state;
        const int opens = d.events.opens, closes = d.events.closes;
        c.m_net.m_peerIP = sender;
        c.onCallback(String("socket_string"), &c.m_net, &line);

        const bool fromOfferHost = !offerHost.IsEmpty() && sender == offerHost;
        if (c.m_state < c4Client::STATE_CLOSED || c.m_state > c4Client::STATE_CONNECTED)
            zimfuzz::fail("state out of range");
        if (d.events.opens != opens) {
            if (d.events.opens != opens + 1) zimfuzz::fail("more than one peer_open for one line");
            if (!fromOfferHost) zimfuzz::fail("peer_open from a host no open request went to");
            if (state == c4Client::STATE_CONNECTED) zimfuzz::fail("peer_open while connected");
            if (c.m_state != c4Client::STATE_CONNECTED && d.events.closes == closes)
                zimfuzz::fail("peer_open without connecting");
            if (c.m_serverPort < 1 || c.m_serverPort > 65535) zimfuzz::fail("session port outside 1..65535");
            if (c.m_serverIP.IsEmpty()) zimfuzz::fail("session without an address");
        }
        if (d.events.closes != closes) {
            if (d.events.closes != closes + 1) zimfuzz::fail("more than one peer_close for one line");
            if (!fromOfferHost) zimfuzz::fail("peer_close from a host no open request went to");
            if (state <= c4Client::STATE_SEARCHING && d.events.opens == opens)
                zimfuzz::fail("peer_close while not in a session");
            if (c.m_state != c4Client::STATE_SEARCHING) zimfuzz::fail("peer_close did not return to searching");
        }
        if (c.m_openSent && c.m_openSentAt != openSentAt) {  // an offer was taken
            if (c.m_openSentAt != now) zimfuzz::fail("open request stamped with another time");
            if (openSent && now - openSentAt < c4Client::OPEN_INTERVAL_MS)
                zimfuzz::fail("open requests too close together");
            const bool waiting = state == c4Client::STATE_OPENING && now - openSentAt < c4Client::OPEN_TIMEOUT_MS;
            if ((state == c4Client::STATE_CONNECTED || waiting) && !fromOfferHost)
                zimfuzz::fail("a stranger's offer taken during an open request or a session");
            if (c.m_state != c4Client::STATE_OPENING) zimfuzz::fail("an offer taken without opening");
        }
        if (!startsWithKeyword(line) && (c.m_state != state || c.m_offerHost != offerHost))
            zimfuzz::fail("a line without a keyword changed the client");
        if (c.m_name != String("media")) zimfuzz::fail("the searched name changed");
    }
    return 0;
}
