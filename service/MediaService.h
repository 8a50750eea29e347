#pragma once
// The service's logic without sockets: discovery and session answers, command
// handling and state reports. Every answer goes to an address that spoke to the
// service (the sender, or a phone with a session); nothing is ever broadcast.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service/Player.h"

namespace zimsvc {

struct Peer {
    uint32_t address = 0;  // IPv4, host byte order
    uint16_t port = 0;
    bool operator<(const Peer& o) const { return address != o.address ? address < o.address : port < o.port; }
    bool operator==(const Peer& o) const { return address == o.address && port == o.port; }
};

std::string peerText(const Peer& p);  // "127.0.0.1:6633"

enum class Channel { Discovery, Command };

// One message to send: the text without its 0x00 terminator.
struct Outgoing {
    Channel channel;
    Peer to;
    std::string text;
};

struct ServiceConfig {
    uint32_t address = 0x7f000001;  // bound to, and named in the offers
    uint16_t commandPort = 6634;
    std::string serviceName = "media";
    std::string appName = "Stand-in Player";
    size_t maxPhones = 32;  // sessions beyond this push out the one heard from longest ago
};

class MediaService {
public:
    MediaService(ServiceConfig config, Player player);

    std::vector<Outgoing> onDiscovery(const Peer& from, const char* bytes, size_t length);
    std::vector<Outgoing> onCommand(const Peer& from, const char* bytes, size_t length);
    // Time passes: the player moves on; while playing, every phone gets a position
    // report each second, and a new track as title, track and position.
    std::vector<Outgoing> tick(long long elapsedMs);
    // Ends every session: "media.close" on the command port and the close message on
    // the discovery port, to each phone; then forgets them all.
    std::vector<Outgoing> endSessions();

    const Player& player() const { return m_player; }
    size_t sessionCount() const { return m_sessions.size(); }
    size_t phoneCount() const { return m_phones.size(); }
    bool hasSession(const Peer& p) const { return m_sessions.count(p) != 0; }

private:
    void handleDiscoveryLine(const Peer& from, const std::string& line, std::vector<Outgoing>& out);
    void handleCommandLine(const Peer& from, const std::string& line, std::vector<Outgoing>& out);
    void reportChanges(unsigned changed, std::vector<Outgoing>& out);
    void toAll(const std::string& text, std::vector<Outgoing>& out);
    void touchSession(const Peer& from);
    std::string offer() const;

    ServiceConfig m_config;
    Player m_player;
    std::map<Peer, long long> m_sessions;  // command-port peers -> when last heard
    std::map<Peer, long long> m_phones;    // discovery-port peers that opened a session
    long long m_serial = 0;                // orders sessions by when they were last heard
    long long m_sinceReport = 0;
};

}  // namespace zimsvc
