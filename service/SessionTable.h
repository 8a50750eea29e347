#pragma once
// The phones with a session, one per host. A session starts with the open
// handshake on the discovery port and from then on gets the pushed reports on
// its command port: the port the protocol has phones bind (our own command
// port's number) until the phone's first command shows the port it really
// uses; only that port is heard afterwards.
//
// Strangers cannot push a phone out: a phone's commands keep its session
// fresh, a host's new open replaces its own session only, and a newcomer
// takes the place of a session heard from longest ago only when that one has
// been silent for LIVE_MS; with the table full of live sessions it is refused
// (a phone asks again).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "service/Peer.h"
#include "service/limits/PushPacer.h"
#include "service/limits/TokenBucket.h"

namespace zimsvc {

struct Session {
    // Commands a second a phone may send, and at once: a slider dragged at the
    // touch screen's rate stays well within; more is a flood.
    static constexpr long long COMMANDS_PER_SECOND = 60;
    static constexpr long long COMMAND_BURST = 60;

    uint32_t host = 0;
    uint16_t discoveryPort = 0;
    uint16_t commandPort = 0;
    bool portKnown = false;  // commandPort was seen on a command, not assumed
    bool pushing = true;     // "media.close" from the phone stops the pushes until its next command
    uint32_t local = 0;      // our address the phone talks to
    long long openedMs = 0;
    long long heardMs = 0;
    TokenBucket commands{COMMANDS_PER_SECOND, COMMAND_BURST};
    // The latest set_pos and set_volume beyond the rate, applied when it allows,
    // so a fast drag ends where the finger let go.
    std::string heldPosition;
    std::string heldVolume;
    int shortlistCount = 14;
    int shortlistFirst = 0;  // the first track number the phone scrolled to; 0: around the current track
    PushPacer pushes;

    Peer commandPeer() const { return Peer{host, commandPort}; }
    Peer discoveryPeer() const { return Peer{host, discoveryPort}; }
};

class SessionTable {
public:
    static constexpr long long LIVE_MS = 5 * 60 * 1000;

    explicit SessionTable(size_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

    // Whether an open from this host would get a place now.
    bool canOpen(uint32_t host, long long nowMs) const;
    // A new session for the open request from `from` (the host's old one
    // replaced), or null when every place holds a live session.
    Session* open(const Peer& from, uint32_t local, uint16_t commandPort, long long nowMs);
    Session* find(uint32_t host);
    const Session* find(uint32_t host) const;
    void erase(uint32_t host) { m_sessions.erase(host); }
    void clear() { m_sessions.clear(); }
    size_t size() const { return m_sessions.size(); }

    std::map<uint32_t, Session>::iterator begin() { return m_sessions.begin(); }
    std::map<uint32_t, Session>::iterator end() { return m_sessions.end(); }
    std::map<uint32_t, Session>::const_iterator begin() const { return m_sessions.begin(); }
    std::map<uint32_t, Session>::const_iterator end() const { return m_sessions.end(); }

private:
    // The session heard from longest ago that is no longer live, or end().
    std::map<uint32_t, Session>::const_iterator stalest(long long nowMs) const;

    size_t m_capacity;
    std::map<uint32_t, Session> m_sessions;  // by host
};

}  // namespace zimsvc
