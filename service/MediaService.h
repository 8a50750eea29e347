#pragma once
// The service's logic without sockets: discovery and session answers, command
// handling and state reports. Every answer goes to an address that spoke to the
// service (the sender, or a phone with a session); nothing is ever broadcast.
// Only hosts the sender rules allow are answered, and commands count only from a
// host that opened a session on the discovery port, when they arrive on the
// port its confirmation named, from the port its session uses (SessionTable);
// a host that sends commands without one (the service restarted under it) is
// told its session is closed.
//
// Replies never outweigh requests: one reply at most to a discovery datagram,
// a few a second to each host and, in total, no more bytes than such datagrams
// bring in (ReplyBudget); a few commands from one datagram and a touch screen's
// rate from one phone; the reports to each phone coalesced (PushPacer). What the
// limits hold back is counted and told in one notice a minute.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/MediaWords.h"
#include "service/Peer.h"
#include "service/SessionTable.h"
#include "service/approval/PhoneApprovals.h"
#include "service/limits/ReplyBudget.h"
#include "service/limits/ReplyLimiter.h"
#include "service/limits/SenderRules.h"
#include "service/pairing/KeyedSessions.h"
#include "service/pairing/ServiceIdentity.h"
#include "service/players/Player.h"

namespace zimsvc {

enum class Channel { DISCOVERY, COMMAND };

// One message to send: the text without its 0x00 terminator. `from` is the local
// address the peer reached us on (0: any), so replies leave from the address the
// phone talks to even when the socket listens on every interface.
struct Outgoing {
    Channel channel;
    Peer to;
    std::string text;
    uint32_t from = 0;
    uint16_t fromPort = 0;  // a command-channel message: the session's port it leaves from (0: the service's own)
    // The text is a sealed frame, the whole datagram as it goes (no 0x00 added);
    // `plain` is what it seals, for the log.
    bool sealed = false;
    std::string plain = {};
};

struct ServiceConfig {
    uint16_t discoveryPort = 6633;
    uint16_t commandPort = 6634;
    std::string serviceName = "media";
    size_t maxPhones = 16;  // sessions at once; a newcomer waits while all are live
    SenderRules senders;
    // Who may open a session; none: every phone the sender rules allow.
    std::shared_ptr<PhoneApprovals> approvals;
    // One line for the log (what the rate limits held back, once a minute); none: not told.
    std::function<void(const std::string&)> notice;
    // A port of its own for each session (the loop's sockets); none: every
    // session uses commandPort.
    SessionPorts* sessionPorts = nullptr;
    // Our key pair, for pairing with our own remote; none (or unusable): every
    // phone is known by its MAC text only, as a phone without keys is.
    std::shared_ptr<const ServiceIdentity> identity;
};

class MediaService {
public:
    // Replies to whois, search and open a host gets a second, and at once.
    static constexpr long long DISCOVERY_REPLIES_PER_SECOND = 4;
    static constexpr long long DISCOVERY_REPLY_BURST = 8;
    // Lines looked at in one datagram: the remote sends one message a datagram.
    static constexpr size_t DISCOVERY_LINES_PER_DATAGRAM = 4;
    static constexpr size_t COMMANDS_PER_DATAGRAM = 8;
    // While playing the title goes again beside the position reports when a
    // phone has not had it for this long, and once more this long after a change,
    // so a lost title datagram is mended.
    static constexpr long long TITLE_REPEAT_MS = 5000;
    static constexpr long long TITLE_AGAIN_MS = 1000;
    static constexpr long long NOTICE_EVERY_MS = 60000;

    MediaService(ServiceConfig config, std::unique_ptr<Player> player);

    // `local` is our address facing the sender (the one a datagram to it leaves
    // from); the offers name it. 0 when unknown: then nothing is offered.
    std::vector<Outgoing> onDiscovery(const Peer& from, uint32_t local, const char* bytes, size_t length);
    // Commands from a host without a session are dropped; the host, if the sender
    // rules allow it and the datagram is made of our commands, gets the close
    // message on its discovery port (at most once a second), so a phone that
    // still thinks it is connected shows the session as ended.
    // `port` is ours the datagram arrived on (0: the service's one command port).
    std::vector<Outgoing> onCommand(const Peer& from, uint32_t local, const char* bytes, size_t length,
                                    uint16_t port = 0);
    // Time passes (the service's clock is the sum of these): the player moves on;
    // while playing, every phone gets a position report each second, and a new
    // track as title, track and position; held-back reports go out when due.
    std::vector<Outgoing> tick(long long elapsedMs);
    // The player's own changes (a real player's signals) as reports to every phone.
    std::vector<Outgoing> onPlayer();
    // A command that came another way than a datagram (the web page, which
    // admits its own clients): the player's commands only, no session is made.
    // The reports go to every phone as usual.
    std::vector<Outgoing> onLocalCommand(const std::string& line);
    // Sees every state report the phones get (with or without phones), as it is
    // made, with its kind, so that no one has to read the kind back from the text.
    using ReportObserver = std::function<void(ReportKind, const std::string&)>;
    void setReportObserver(ReportObserver observer) { m_observer = std::move(observer); }
    // The report of this kind as a phone would get it now (`shortlist`: the
    // playlist window's length; `first`: its first track, 0 around the current one).
    std::string report(ReportKind kind, int shortlist, int first = 0) const;
    // Ends every session: "media.close" on the command port and the close message on
    // the discovery port, to each phone; then forgets them all.
    std::vector<Outgoing> endSessions();

    Player& player() { return *m_player; }
    const Player& player() const { return *m_player; }
    // Why the last datagram was dropped whole, or empty when something in it was
    // used (or a rate limit held it back, which the notice counts); the loop logs
    // it as one line.
    const std::string& lastDrop() const { return m_lastDrop; }
    // Sessions whose phone gets the pushed reports.
    size_t sessionCount() const;
    size_t phoneCount() const { return m_sessions.size(); }
    // The phone at this command-port peer gets the pushed reports.
    bool hasSession(const Peer& p) const;
    bool isOpen(uint32_t host) const { return m_sessions.find(host) != nullptr; }
    // The port this host's session was told to send its commands to; 0: no session.
    uint16_t sessionPort(uint32_t host) const;
    // The host's session is sealed with keys from a pairing handshake.
    bool isKeyed(uint32_t host) const;
    // What the last sealed command datagram held once opened, for the log
    // (empty when the last command datagram was plain or not opened).
    const std::string& lastOpened() const { return m_lastOpened; }

private:
    struct HeldBack {
        long long discovery = 0;
        long long commands = 0;
        long long closes = 0;
    };

    bool handleDiscoveryLine(const Peer& from, uint32_t local, const std::string& line, std::vector<Outgoing>& out);
    // The open request: a session and its confirmation, or nothing (not let in, no
    // room, or no budget). `phone` is the request's "name:MAC" field.
    void openSession(const Peer& from, uint32_t local, const std::string& phone, std::vector<Outgoing>& out);
    // Whether the open request's phone may have a session; a held phone is told why not.
    bool admits(const Peer& from, uint32_t local, const std::string& phone, std::vector<Outgoing>& out);
    bool reply(const Peer& to, uint32_t local, const std::string& text, std::vector<Outgoing>& out);
    // The same for an open request that named the phone's keys (its pair line's fields).
    void openKeyedSession(const Peer& from, uint32_t local, const std::string& phone,
                          const std::vector<std::string>& pair, std::vector<Outgoing>& out);
    // A sealed command datagram on our port `port`: opened and handled, or dropped.
    void onSealedCommand(const Peer& from, uint32_t local, const char* bytes, size_t length, uint16_t port,
                         std::vector<Outgoing>& out);
    // The phone's close on the discovery port, which a keyed session takes
    // only with its sealed proof in the pair line.
    bool closeAllowed(const Session& s);
    // A report to a phone: sealed when its session is keyed.
    Outgoing toPhone(const Session& s, std::string text);
    void handleCommandLine(Session& s, const Peer& from, uint32_t local, const std::string& line,
                           std::vector<Outgoing>& out);
    // A player command: false for anything else (or a malformed argument).
    bool applyPlayerCommand(const std::string& word, const std::string& arg, unsigned& changed);
    // The argument read as the word's row says, then the player told; false when malformed.
    bool applyPlayerCommand(const MediaWords::Word& word, const std::string& arg, unsigned& changed);
    void reportChanges(unsigned changed, std::vector<Outgoing>& out);
    void toAll(ReportKind kind, std::vector<Outgoing>& out);
    void push(Session& s, ReportKind kind, std::vector<Outgoing>& out);
    void send(const Session& s, ReportKind kind, std::vector<Outgoing>& out);
    std::string reportText(const Session& s, ReportKind kind) const;
    void applyHeldSetters(std::vector<Outgoing>& out);
    void repeatTitle(bool positionDue, std::vector<Outgoing>& out);
    void tellNotice();
    void tellClosed(const Peer& from, uint32_t local, const char* bytes, size_t length, std::vector<Outgoing>& out);
    std::string closeMessage() const { return "close;" + m_config.serviceName + ";"; }

    ServiceConfig m_config;
    std::unique_ptr<Player> m_player;
    SessionTable m_sessions;
    long long m_sinceReport = 0;
    long long m_clockMs = 0;  // the time tick() has seen pass
    long long m_titleAgainAt = -1;
    ReplyLimiter m_discoveryLimiter;
    ReplyLimiter m_closeLimiter;  // closes to hosts without a session
    ReplyBudget m_budget;
    HeldBack m_heldBack;
    long long m_noticeAt = 0;
    std::string m_lastDrop;
    bool m_usedOne = false;  // a line of the current datagram was acted on
    ReportObserver m_observer;
    KeyedSessions m_keyed;
    std::vector<std::string> m_pairFields;  // the current discovery datagram's pair line, cut at ';'
    std::string m_lastOpened;
};

}  // namespace zimsvc
