#pragma once
// Sockets and the loop: two UDP sockets (discovery and command port), readiness
// by poll, a tick for the player, signals through a self-pipe. SIGINT/SIGTERM stop
// it, SIGUSR1 ends every session.
//
// By default both sockets listen on the wildcard address, so broadcasts from any
// interface arrive. Each datagram's local address (IP_PKTINFO) tells the service
// which of our addresses faces the sender: that address is offered, and replies
// leave from it, unicast to the sender.

#include <signal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/PortClaim.h"
#include "service/SessionSockets.h"

namespace zimsvc {

struct LoopOptions {
    uint32_t bindAddress = 0;  // 0: every interface
    uint16_t discoveryPort = 6633;
    uint16_t commandPort = 6634;
    bool log = false;
};

class ServiceLoop {
public:
    // `sessions` (may be null) are the sessions' own command ports the service was given.
    ServiceLoop(const LoopOptions& options, MediaService& service, SessionSockets* sessions = nullptr);
    ~ServiceLoop();
    ServiceLoop(const ServiceLoop&) = delete;
    ServiceLoop& operator=(const ServiceLoop&) = delete;

    // Claims both ports, binds both sockets and installs the signal handlers; false
    // (with one line on stderr) when another service has the ports or a socket
    // cannot be had.
    bool open();
    // Runs until SIGINT or SIGTERM; ends the sessions on the way out. Returns 0.
    int run();

    // One more descriptor to watch (the web server's mailbox): when it is
    // readable, onReady runs on the loop's thread and what it returns is sent.
    void watch(int fd, std::function<std::vector<Outgoing>()> onReady);

    // Only unicast, non-zero addresses that spoke to us are ever sent to.
    static bool sendable(const Peer& to);
    // Our address the kernel would send from to reach `to` (0 when there is no route).
    static uint32_t addressFacing(const Peer& to);

private:
    bool claimPorts();
    int bindSocket(uint16_t port);
    uint32_t localAddressOf(const void* pktinfo, const Peer& from) const;
    // `port`: the session port fd belongs to (0: the discovery or the one command socket).
    void receive(int fd, Channel channel, uint16_t port = 0);
    void send(const Outgoing& message);
    void noteDrop(Channel channel, const Peer& from, size_t size);
    void log(const char* what, Channel channel, const Peer& peer, const char* bytes, size_t length) const;
    void logSealed(const char* what, const Peer& peer, size_t length, const std::string& opened) const;

    LoopOptions m_options;
    MediaService& m_service;
    SessionSockets* m_sessionSockets;
    PortClaim m_claims[2];  // discovery and command port
    int m_discovery = -1;
    int m_command = -1;
    int m_watched = -1;
    int m_signalPipe[2] = {-1, -1};
    struct sigaction m_previous[3]{};  // SIGINT, SIGTERM, SIGUSR1 before this loop took them
    std::function<std::vector<Outgoing>()> m_onWatched;
    long long m_dropWindowStart = 0;
    int m_dropsLogged = 0;
    int m_dropsUnlogged = 0;
};

}  // namespace zimsvc
