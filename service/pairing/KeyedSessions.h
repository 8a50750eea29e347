#pragma once
// The keyed side of sessions with our own remote. An open request that
// carries the phone's keys ("pair;<name>;<phone key>;<ephemeral key>;" after
// the open line) gets a handshake: a fresh ephemeral key, the session keys,
// and the extra confirmation line "pair;<name>;<our key>;<our ephemeral
// key>;<confirmation>;". The handshake stays pending until the first frame
// sealed with its keys arrives: only then do its keys become the session's
// (so a replayed open request, which nobody can finish, never displaces the
// keys of a working session). A repeated open request (same ephemeral key)
// gets the same confirmation again.
//
// The live channel belongs to one session of the table, named by its host and
// the time it was opened: a session replaced in any other way leaves the
// channel behind, unused.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/security/SealedChannel.h"
#include "service/pairing/ServiceIdentity.h"

namespace zimsvc {

class KeyedSessions {
public:
    static constexpr size_t MAX_PENDING = 32;  // handshakes waiting for their first frame; the oldest go

    explicit KeyedSessions(const ServiceIdentity* identity) : m_identity(identity) {}

    bool usable() const { return m_identity && m_identity->usable(); }
    // "pair;<name>;<our key>;": what a waiting phone gets, so it can show the code.
    std::string keyLine(const std::string& name) const;
    // The confirmation's extra line for this host's keyed open, or empty when
    // the keys are unusable.
    std::string handshake(uint32_t host, const std::string& name, const Osp::Security::Key& phone,
                          const Osp::Security::Key& phoneEphemeral, long long nowMs);
    // A sealed frame from this host, opened by its live channel (when it is
    // the one of the session opened at `openedMs`) or its pending handshake.
    // `promoted`: the pending handshake proved itself and must become the
    // host's session (bind() it). False when neither opens it.
    bool open(uint32_t host, long long openedMs, const uint8_t* frame, size_t length, std::string& text,
              bool& promoted);
    void bind(uint32_t host, long long openedMs);
    // The live channel of the session opened at `openedMs`, or null.
    Osp::Security::SealedChannel* live(uint32_t host, long long openedMs);
    // The phone key of the host's live session (empty when none).
    const Osp::Security::Key* livePhone(uint32_t host, long long openedMs) const;
    void forget(uint32_t host) { m_peers.erase(host); }
    // Drops what no longer serves: hosts without a pending handshake whose live
    // channel belongs to no session (`alive(host, openedMs)` says which do).
    // Bounded so: at most MAX_PENDING handshakes plus one channel per session.
    void prune(const std::function<bool(uint32_t host, long long openedMs)>& alive);
    bool knows(uint32_t host) const { return m_peers.count(host) != 0; }
    void clear() { m_peers.clear(); }

private:
    struct Peer {
        Osp::Security::Key phoneEphemeral{};
        Osp::Security::Key pendingPhone{};
        Osp::Security::SealedChannel pending;
        std::string confirmLine;
        long long pendingSince = 0;
        Osp::Security::Key livePhone{};
        Osp::Security::SealedChannel live;
        long long liveOpenedMs = -1;
    };
    void dropOldestPending();

    const ServiceIdentity* m_identity;
    std::map<uint32_t, Peer> m_peers;
};

}  // namespace zimsvc
