#pragma once
// The service's logic without sockets: discovery and session answers, command
// handling and state reports. Every answer goes to an address that spoke to the
// service (the sender, or a phone with a session); nothing is ever broadcast.
// Only hosts the sender rules allow are answered, and commands count only from a
// host that opened a session on the discovery port; a host that sends commands
// without one (the service restarted under it) is told its session is closed.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/PhoneApprovals.h"
#include "service/Player.h"
#include "service/ReplyLimiter.h"
#include "service/SenderRules.h"

namespace zimsvc {

struct Peer {
    uint32_t address = 0;  // IPv4, host byte order
    uint16_t port = 0;
    bool operator<(const Peer& o) const { return address != o.address ? address < o.address : port < o.port; }
    bool operator==(const Peer& o) const { return address == o.address && port == o.port; }
};

std::string peerText(const Peer& p);  // "127.0.0.1:6633"

enum class Channel { DISCOVERY, COMMAND };

// One message to send: the text without its 0x00 terminator. `from` is the local
// address the peer reached us on (0: any), so replies leave from the address the
// phone talks to even when the socket listens on every interface.
struct Outgoing {
    Channel channel;
    Peer to;
    std::string text;
    uint32_t from = 0;
};

struct ServiceConfig {
    uint16_t discoveryPort = 6633;
    uint16_t commandPort = 6634;
    std::string serviceName = "media";
    size_t maxPhones = 16;  // sessions beyond this push out the one heard from longest ago
    SenderRules senders;
    // Who may open a session; none: every phone the sender rules allow.
    std::shared_ptr<PhoneApprovals> approvals;
};

class MediaService {
public:
    MediaService(ServiceConfig config, std::unique_ptr<Player> player);

    // `local` is our address facing the sender (the one a datagram to it leaves
    // from); the offers name it. 0 when unknown: then nothing is offered.
    std::vector<Outgoing> onDiscovery(const Peer& from, uint32_t local, const char* bytes, size_t length);
    // Commands from a host without a session are dropped; the host, if the sender
    // rules allow it and the datagram is made of our commands, gets the close
    // message on its discovery port (at most once a second), so a phone that
    // still thinks it is connected shows the session as ended.
    std::vector<Outgoing> onCommand(const Peer& from, uint32_t local, const char* bytes, size_t length);
    // Time passes (the service's clock is the sum of these): the player moves on;
    // while playing, every phone gets a position report each second, and a new
    // track as title, track and position.
    std::vector<Outgoing> tick(long long elapsedMs);
    // The player's own changes (a real player's signals) as reports to every phone.
    std::vector<Outgoing> onPlayer();
    // Ends every session: "media.close" on the command port and the close message on
    // the discovery port, to each phone; then forgets them all.
    std::vector<Outgoing> endSessions();

    Player& player() { return *m_player; }
    const Player& player() const { return *m_player; }
    // Why the last datagram was dropped whole, or empty when something in it was
    // used; the loop logs it as one line.
    const std::string& lastDrop() const { return m_lastDrop; }
    size_t sessionCount() const { return m_sessions.size(); }
    size_t phoneCount() const { return m_phones.size(); }
    bool hasSession(const Peer& p) const { return m_sessions.count(p) != 0; }
    bool isOpen(uint32_t host) const;  // a phone on this host completed the open handshake

private:
    struct Seen {
        long long serial = 0;  // when last heard, in the order of m_serial
        uint32_t local = 0;    // our address it talks to
    };

    void handleDiscoveryLine(const Peer& from, uint32_t local, const std::string& line, std::vector<Outgoing>& out);
    void handleCommandLine(const Peer& from, uint32_t local, const std::string& line, std::vector<Outgoing>& out);
    void reportChanges(unsigned changed, std::vector<Outgoing>& out);
    void toAll(const std::string& text, std::vector<Outgoing>& out);
    bool admits(const Peer& from, const std::string& phone);
    void touchSession(const Peer& from, uint32_t local);
    void dropSessionsOfClosedHosts();
    void tellClosed(const Peer& from, uint32_t local, const char* bytes, size_t length, std::vector<Outgoing>& out);
    std::string closeMessage() const { return "close;" + m_config.serviceName + ";"; }

    ServiceConfig m_config;
    std::unique_ptr<Player> m_player;
    std::map<Peer, Seen> m_sessions;  // command-port peers
    std::map<Peer, Seen> m_phones;    // discovery-port peers that opened a session
    long long m_serial = 0;           // orders sessions by when they were last heard
    long long m_sinceReport = 0;
    long long m_clockMs = 0;      // the time tick() has seen pass
    ReplyLimiter m_closeLimiter;  // closes to hosts without a session
    std::string m_lastDrop;
    bool m_usedOne = false;  // a line of the current datagram was acted on
};

}  // namespace zimsvc
