#pragma once
// The phones with a session, one per host. A session starts with the open
// handshake on the discovery port; the confirmation names the session's own
// port (SessionPorts), and only commands that arrive there count. The first
// of them shows the phone's own port, and only commands from that address
// and port are heard afterwards. Reports are pushed only to a phone heard
// from its command port within ACTIVE_MS: an open alone, or a forged command,
// aims nothing at anybody.
//
// Strangers cannot steal or push out a phone's session: a new open from the
// host of an active session changes nothing in it (the answer names the same
// port); a newcomer takes the place of a session never heard on its port, or
// of one silent for LIVE_MS, the oldest first; with the table full of live
// sessions it is refused (a phone asks again).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "service/Peer.h"
#include "service/SessionPorts.h"
#include "service/limits/PushPacer.h"
#include "service/limits/TokenBucket.h"

namespace zimsvc {

struct Session {
    // Commands a second a phone may send, and at once: a slider dragged at the
    // touch screen's rate stays well within; more is a flood.
    static constexpr long long COMMANDS_PER_SECOND = 60;
    static constexpr long long COMMAND_BURST = 60;

    // Heard from its command port within this long: reports are pushed to it,
    // and a new open from its host changes nothing.
    static constexpr long long ACTIVE_MS = 30000;

    uint32_t host = 0;
    uint16_t discoveryPort = 0;
    uint16_t commandPort = 0;  // the phone's
    uint16_t sessionPort = 0;  // ours, named in the confirmation; commands count only when they arrive there
    bool portKnown = false;    // commandPort was seen on a command, not assumed
    bool pushing = true;       // "media.close" from the phone stops the pushes until its next command
    uint32_t local = 0;        // our address the phone talks to
    long long openedMs = 0;
    long long heardMs = 0;  // the last command counted (the open, before the first)
    TokenBucket commands{COMMANDS_PER_SECOND, COMMAND_BURST};
    // The latest set_pos and set_volume beyond the rate, applied when it allows,
    // so a fast drag ends where the finger let go.
    std::string heldPosition;
    std::string heldVolume;
    int shortlistCount = 14;
    int shortlistFirst = 0;  // the first track number the phone scrolled to; 0: around the current track
    PushPacer pushes;

    Peer commandPeer() const { return Peer{host, commandPort}; }
    bool active(long long nowMs) const { return portKnown && nowMs - heardMs < ACTIVE_MS; }
    // Holds its place against newcomers.
    bool live(long long nowMs, long long liveMs) const { return portKnown && nowMs - heardMs < liveMs; }
    Peer discoveryPeer() const { return Peer{host, discoveryPort}; }
};

class SessionTable {
public:
    static constexpr long long LIVE_MS = 5 * 60 * 1000;

    // `ports` (may be null: every session uses `commandPort`) gives each session its own port.
    SessionTable(size_t capacity, uint16_t commandPort = 0, SessionPorts* ports = nullptr)
        : m_capacity(capacity < 1 ? 1 : capacity), m_commandPort(commandPort), m_ports(ports)
    {}
    ~SessionTable() { clear(); }
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    // Whether an open from this host would get a place now.
    bool canOpen(uint32_t host, long long nowMs) const;
    // The session for the open request from `from`: the host's active one as
    // it is; its inactive one on the same port, waiting for the phone's first
    // command again; or a new one. Null when every place holds a live session.
    Session* open(const Peer& from, uint32_t local, long long nowMs);
    Session* find(uint32_t host);
    const Session* find(uint32_t host) const;
    void erase(uint32_t host);
    void clear();
    size_t size() const { return m_sessions.size(); }

    std::map<uint32_t, Session>::iterator begin() { return m_sessions.begin(); }
    std::map<uint32_t, Session>::iterator end() { return m_sessions.end(); }
    std::map<uint32_t, Session>::const_iterator begin() const { return m_sessions.begin(); }
    std::map<uint32_t, Session>::const_iterator end() const { return m_sessions.end(); }

private:
    // The session heard from longest ago that is no longer live, or end().
    std::map<uint32_t, Session>::const_iterator stalest(long long nowMs) const;

    void release(const Session& s);

    size_t m_capacity;
    uint16_t m_commandPort;
    SessionPorts* m_ports;
    std::map<uint32_t, Session> m_sessions;  // by host
};

}  // namespace zimsvc
