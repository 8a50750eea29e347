#include "service/MediaService.h"

#include <algorithm>
#include <cctype>

#include "service/Protocol.h"
#include "service/base/Ipv4.h"

namespace zimsvc {

namespace {

constexpr long long REPORT_EVERY_MS = 1000;
constexpr int MAX_SHORTLIST = 100;

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t semi = line.find(';', start);
        out.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    while (out.size() < 4) out.emplace_back();
    return out;
}

bool isCommandWord(const std::string& word)
{
    const MediaWords::Word* w = MediaWords::find(word);
    return w && w->direction == MediaWords::Direction::TO_SERVICE;
}

// A datagram the remote could have sent: at least one of its commands in it.
// Junk, and a phone's own goodbye, get no answer without a session.
bool madeOfCommands(const char* bytes, size_t length)
{
    for (const std::string& line : splitMessages(bytes, length)) {
        std::string word, arg;
        splitCommand(line, word, arg);
        if (isCommandWord(word)) return true;
    }
    return false;
}

size_t datagramSize(const std::string& text) { return std::min(text.size(), MAX_TEXT) + 1; }

}  // namespace

std::string peerText(const Peer& p) { return ipText(p.address) + ":" + std::to_string(p.port); }

MediaService::MediaService(ServiceConfig config, std::unique_ptr<Player> player)
    : m_config(std::move(config)), m_player(std::move(player)),
      m_sessions(m_config.maxPhones, m_config.commandPort, m_config.sessionPorts),
      m_discoveryLimiter(DISCOVERY_REPLIES_PER_SECOND, DISCOVERY_REPLY_BURST), m_closeLimiter(1, 1)
{}

size_t MediaService::sessionCount() const
{
    return static_cast<size_t>(std::count_if(m_sessions.begin(), m_sessions.end(), [this](const auto& s) {
        return s.second.pushing && s.second.active(m_clockMs);
    }));
}

bool MediaService::hasSession(const Peer& p) const
{
    const Session* s = m_sessions.find(p.address);
    return s && s->pushing && s->active(m_clockMs) && s->commandPeer() == p;
}

uint16_t MediaService::sessionPort(uint32_t host) const
{
    const Session* s = m_sessions.find(host);
    return s ? s->sessionPort : 0;
}

std::vector<Outgoing> MediaService::onDiscovery(const Peer& from, uint32_t local, const char* bytes, size_t length)
{
    std::vector<Outgoing> out;
    m_lastDrop.clear();
    m_usedOne = false;
    if (!bytes || length > MAX_DATAGRAM) {
        m_lastDrop = "longer than " + std::to_string(MAX_DATAGRAM) + " bytes";
        return out;
    }
    if (!m_config.senders.allows(from.address)) {
        m_lastDrop = "sender not allowed (see --allow)";
        return out;
    }
    m_budget.received(length, m_clockMs);
    size_t looked = 0;
    for (const std::string& line : splitMessages(bytes, length)) {
        // One message is what a phone sends; the rest of a packed datagram is not read.
        if (looked++ == DISCOVERY_LINES_PER_DATAGRAM) break;
        if (handleDiscoveryLine(from, local, line, out)) break;
    }
    return out;
}

bool MediaService::handleDiscoveryLine(const Peer& from, uint32_t local, const std::string& line,
                                       std::vector<Outgoing>& out)
{
    std::vector<std::string> f = fields(line);
    std::string keyword = lower(f[0]);
    const std::string& name = m_config.serviceName;
    // Without our own address there is nothing a phone could send its open request to.
    const bool canOffer = local != 0;
    const bool offer = keyword == "whois" || (keyword == "search" && f[1] == name);
    const bool open = keyword == "open" && f[1] == name;

    if ((offer || open) && canOffer) {
        // At most one answer to a datagram, and a few a second to a host.
        m_usedOne = true;
        if (!m_discoveryLimiter.allow(from.address, m_clockMs)) {
            ++m_heldBack.discovery;
            return true;
        }
        if (offer) reply(from, local, "server;" + name + ";" + ipText(local) + ";", out);
        else openSession(from, local, f[3], out);
        return true;
    }
    if (keyword == "close" && f[1] == name) {
        // Only from where the session was opened: anyone can name the phone's address.
        m_usedOne = true;
        const Session* s = m_sessions.find(from.address);
        if (s && s->discoveryPeer() == from) m_sessions.erase(from.address);
    }
    // Anything else (our own offers echoed, other services' words) is not for us.
    return false;
}

bool MediaService::admits(const Peer& from, uint32_t local, const std::string& phone, std::vector<Outgoing>& out)
{
    if (!m_config.approvals) return true;
    const Admission a = m_config.approvals->admitOpen(phone, from.address, m_clockMs);
    if (a == Admission::ADMITTED) return true;
    // A phone held for the owner's answer is told so, in a line a phone that
    // knows only the offer, confirmation and close words skips, and keeps
    // searching: "wait" while the owner may still let it in, "denied" while
    // the quiet time after the owner's Deny runs.
    if (a == Admission::WAITING) {
        const std::optional<Client> c = PhoneApprovals::phoneFromOpen(phone, from.address);
        const bool denied = c && m_config.approvals->denied(c->id, m_clockMs);
        reply(from, local, (denied ? "denied;" : "wait;") + m_config.serviceName + ";" + ipText(local) + ";", out);
    }
    return false;
}

void MediaService::openSession(const Peer& from, uint32_t local, const std::string& phone, std::vector<Outgoing>& out)
{
    if (!admits(from, local, phone, out)) return;
    if (!m_sessions.canOpen(from.address, m_clockMs)) {
        m_lastDrop = "no room: all " + std::to_string(m_config.maxPhones) + " sessions are in use";
        return;
    }
    // No budget for the answer: no session either, so a flood cannot take the places.
    if (!m_budget.spend(datagramSize("connect;" + m_config.serviceName + ";" + ipText(local) + ";65535;"), m_clockMs)) {
        ++m_heldBack.discovery;
        return;
    }
    Session* s = m_sessions.open(from, local, m_clockMs);
    if (!s) return;
    // The answer names the session's own port; reports wait for the phone's first command there.
    out.push_back({Channel::DISCOVERY, from,
                   "connect;" + m_config.serviceName + ";" + ipText(local) + ";" + std::to_string(s->sessionPort) + ";",
                   local});
}

bool MediaService::reply(const Peer& to, uint32_t local, const std::string& text, std::vector<Outgoing>& out)
{
    if (!m_budget.spend(datagramSize(text), m_clockMs)) {
        ++m_heldBack.discovery;
        return false;
    }
    out.push_back({Channel::DISCOVERY, to, text, local});
    return true;
}

std::vector<Outgoing> MediaService::onCommand(const Peer& from, uint32_t local, const char* bytes, size_t length,
                                              uint16_t port)
{
    std::vector<Outgoing> out;
    m_lastDrop.clear();
    m_usedOne = false;
    if (!bytes || length > MAX_DATAGRAM) {
        m_lastDrop = "longer than " + std::to_string(MAX_DATAGRAM) + " bytes";
        return out;
    }
    // A command port is reachable by anyone who can guess it: only a host that
    // went through the open handshake (and so passed the sender rules) is heard,
    // and only from the port its session uses.
    Session* s = m_sessions.find(from.address);
    if (!s) {
        m_lastDrop = "no open session from this host";
        tellClosed(from, local, bytes, length, out);
        return out;
    }
    // Only someone who received the confirmation knows the port it named.
    if (s->sessionPort != (port ? port : m_config.commandPort)) {
        m_lastDrop = "not on the port this host's session was given";
        return out;
    }
    if (s->portKnown && s->commandPort != from.port) {
        m_lastDrop = "not the port of this host's session";
        return out;
    }
    size_t looked = 0;
    for (const std::string& line : splitMessages(bytes, length)) {
        if (looked++ == COMMANDS_PER_DATAGRAM) break;
        handleCommandLine(*s, from, local, line, out);
    }
    if (!m_usedOne) m_lastDrop = "no known command in it";
    return out;
}

void MediaService::tellClosed(const Peer& from, uint32_t local, const char* bytes, size_t length,
                              std::vector<Outgoing>& out)
{
    // A restarted service knows no sessions, and a phone whose session it forgot
    // would get neither an answer nor an unreachable port: it would look
    // connected and be dead. The close it accepts from its session's host ends
    // that, from the discovery port it opened the session on.
    if (!m_config.senders.allows(from.address)) return;
    m_budget.received(length, m_clockMs);
    if (!madeOfCommands(bytes, length)) return;
    const std::string text = closeMessage();
    if (!m_closeLimiter.allow(from.address, m_clockMs) || !m_budget.spend(datagramSize(text), m_clockMs)) {
        ++m_heldBack.closes;
        return;
    }
    out.push_back({Channel::DISCOVERY, Peer{from.address, m_config.discoveryPort}, text, local});
}

void MediaService::handleCommandLine(Session& s, const Peer& from, uint32_t local, const std::string& line,
                                     std::vector<Outgoing>& out)
{
    std::string word, arg;
    splitCommand(line, word, arg);
    const MediaWords::Word* known = MediaWords::find(word);
    if (!known || !MediaWords::isCommand(*known)) return;
    // The phone's first command shows the port it really uses; from now on only that one counts.
    if (!s.portKnown) {
        s.commandPort = from.port;
        s.portKnown = true;
    }
    s.heardMs = m_clockMs;
    s.local = local;

    if (!s.commands.take(m_clockMs)) {
        // Beyond a touch screen's rate: a slider's latest value is kept for later,
        // everything else is dropped and counted.
        m_usedOne = true;
        if (known->id == MediaWords::SET_POS) s.heldPosition = line;
        else if (known->id == MediaWords::SET_VOLUME) s.heldVolume = line;
        else ++m_heldBack.commands;
        return;
    }
    int n = 0;
    if (known->id == MediaWords::CLOSE) {
        m_usedOne = true;
        s.pushing = false;
    } else if (known->id == MediaWords::INIT) {
        m_usedOne = s.pushing = true;
        push(s, REPORT_APP, out);
    } else if (known->id == MediaWords::GET_COMPLETE) {
        m_usedOne = s.pushing = true;
        for (ReportKind kind : COMPLETE_STATE) push(s, kind, out);
    } else if (known->id == MediaWords::GET_SHORTLIST) {
        // "COUNT" asks for the window around the current track; "COUNT FIRST"
        // (our remote scrolling its list) for the window from track FIRST.
        const size_t blank = arg.find(' ');
        int first = 0;
        if (blank != std::string::npos && (!parseInt(arg.substr(blank + 1), first) || first < 1)) return;
        if (!parseInt(arg.substr(0, blank), n) || n < 1) return;
        m_usedOne = s.pushing = true;
        s.shortlistCount = std::min(n, MAX_SHORTLIST);
        s.shortlistFirst = first;
        push(s, REPORT_SHORTLIST, out);
    } else {
        unsigned changed = NOTHING;
        if (!applyPlayerCommand(*known, arg, changed)) return;  // malformed argument
        m_usedOne = s.pushing = true;
        if (changed & POSITION) m_sinceReport = 0;
        reportChanges(changed, out);
    }
}

bool MediaService::applyPlayerCommand(const std::string& word, const std::string& arg, unsigned& changed)
{
    const MediaWords::Word* known = MediaWords::find(word);
    return known && applyPlayerCommand(*known, arg, changed);
}

bool MediaService::applyPlayerCommand(const MediaWords::Word& word, const std::string& arg, unsigned& changed)
{
    Player& p = *m_player;
    // The argument as the word's row says, read strictly; anything else is malformed.
    int n = 0;
    double d = 0;
    switch (word.argument) {
    case MediaWords::Argument::NONE:
        if (!arg.empty()) return false;
        break;
    case MediaWords::Argument::NUMBER:
        if (!parseDouble(arg, d)) return false;
        break;
    case MediaWords::Argument::INTEGER:
        if (!parseInt(arg, n)) return false;
        break;
    default: return false;  // no player command takes another kind
    }
    switch (word.id) {
    case MediaWords::PLAY: changed = p.togglePlay(); break;
    case MediaWords::PREV: changed = p.prev(); break;
    case MediaWords::NEXT: changed = p.next(); break;
    case MediaWords::ADD_POS:
        // A seek never leaves the track, however far it is asked to go.
        if (p.durationMs() > 0) {
            const double at = static_cast<double>(p.positionMs()) / 1000.0;
            d = std::clamp(d, -at, static_cast<double>(p.durationMs()) / 1000.0 - at);
        }
        changed = p.addPosition(d);
        break;
    case MediaWords::SET_POS: changed = p.setPositionPercent(std::clamp(d, 0.0, 100.0)); break;
    case MediaWords::SET_VOLUME: changed = p.setVolume(d); break;
    case MediaWords::ADD_VOLUME: changed = p.addVolume(d); break;
    case MediaWords::SET_SHUFFLE: changed = p.setShuffle(n); break;
    case MediaWords::SET_REPEAT: changed = p.setRepeat(n); break;
    case MediaWords::SET_TRACK:
        if (n < 1 || n > p.trackCount()) return false;
        changed = p.setTrack(n - 1);
        break;
    default: return false;
    }
    return true;
}

std::string MediaService::reportText(const Session& s, ReportKind kind) const
{
    return report(kind, s.shortlistCount, s.shortlistFirst);
}

std::string MediaService::report(ReportKind kind, int shortlist, int first) const
{
    const Player& p = *m_player;
    switch (kind) {
    case REPORT_APP: return reportApp(p.appName());
    case REPORT_TITLE: return reportTitle(p);
    case REPORT_TRACK: return reportTrack(p);
    case REPORT_POSITION: return reportPosition(p);
    case REPORT_SPEED: return reportSpeed(p);
    case REPORT_VOLUME: return reportVolume(p);
    case REPORT_SHUFFLE: return reportShuffle(p);
    case REPORT_REPEAT: return reportRepeat(p);
    case REPORT_SHORTLIST: return reportShortlist(p, shortlist, first);
    case REPORT_KINDS:
    case MediaWords::REPORT_NONE: break;
    }
    return std::string();
}

void MediaService::send(const Session& s, ReportKind kind, std::vector<Outgoing>& out)
{
    out.push_back({Channel::COMMAND, s.commandPeer(), reportText(s, kind), s.local, s.sessionPort});
}

void MediaService::push(Session& s, ReportKind kind, std::vector<Outgoing>& out)
{
    // Only to a phone that spoke from its command port lately: an open in its
    // name, or a forged command, aims nothing at anybody.
    if (!s.pushing || !s.active(m_clockMs)) return;
    if (s.pushes.take(kind, m_clockMs)) send(s, kind, out);
}

std::vector<Outgoing> MediaService::onLocalCommand(const std::string& line)
{
    std::vector<Outgoing> out;
    std::string word, arg;
    splitCommand(line, word, arg);
    unsigned changed = NOTHING;
    if (!applyPlayerCommand(word, arg, changed)) return out;
    if (changed & POSITION) m_sinceReport = 0;
    reportChanges(changed, out);
    return out;
}

void MediaService::toAll(ReportKind kind, std::vector<Outgoing>& out)
{
    // The web page sees each report as it is made; its streams pace themselves.
    if (m_observer) m_observer(kind, reportText(Session{}, kind));
    for (auto& entry : m_sessions) push(entry.second, kind, out);
}

void MediaService::reportChanges(unsigned changed, std::vector<Outgoing>& out)
{
    // A new player's name makes every phone ask for the whole state again.
    if (changed & APP) toAll(REPORT_APP, out);
    if (changed & TRACK) {
        toAll(REPORT_TITLE, out);
        m_titleAgainAt = m_clockMs + TITLE_AGAIN_MS;
    }
    // The track report also makes the phones fetch the playlist window anew.
    if (changed & (TRACK | LIST)) toAll(REPORT_TRACK, out);
    if (changed & POSITION) toAll(REPORT_POSITION, out);
    if (changed & PLAYING) toAll(REPORT_SPEED, out);
    if (changed & VOLUME) toAll(REPORT_VOLUME, out);
    if (changed & SHUFFLE) toAll(REPORT_SHUFFLE, out);
    if (changed & REPEAT) toAll(REPORT_REPEAT, out);
}

std::vector<Outgoing> MediaService::onPlayer()
{
    std::vector<Outgoing> out;
    unsigned changed = m_player->process();
    if (changed & POSITION) m_sinceReport = 0;
    reportChanges(changed, out);
    return out;
}

void MediaService::applyHeldSetters(std::vector<Outgoing>& out)
{
    for (auto& entry : m_sessions) {
        Session& s = entry.second;
        for (std::string* held : {&s.heldPosition, &s.heldVolume}) {
            if (held->empty() || !s.commands.take(m_clockMs)) continue;
            std::string word, arg;
            splitCommand(*held, word, arg);
            held->clear();
            unsigned changed = NOTHING;
            if (!applyPlayerCommand(word, arg, changed)) continue;
            if (changed & POSITION) m_sinceReport = 0;
            reportChanges(changed, out);
        }
    }
}

void MediaService::repeatTitle(bool positionDue, std::vector<Outgoing>& out)
{
    // A lost title would stay lost: it is sent only on a change, and the phone
    // asks for it only when a player appears.
    if (m_titleAgainAt >= 0 && m_clockMs >= m_titleAgainAt) {
        m_titleAgainAt = -1;
        toAll(REPORT_TITLE, out);
    }
    if (!positionDue) return;
    for (auto& entry : m_sessions)
        if (entry.second.pushes.sinceSent(REPORT_TITLE, m_clockMs) >= TITLE_REPEAT_MS)
            push(entry.second, REPORT_TITLE, out);
}

void MediaService::tellNotice()
{
    if (m_clockMs - m_noticeAt < NOTICE_EVERY_MS) return;
    m_noticeAt = m_clockMs;
    const HeldBack h = m_heldBack;
    m_heldBack = HeldBack{};
    if (!m_config.notice || (h.discovery == 0 && h.commands == 0 && h.closes == 0)) return;
    m_config.notice("held back by the rate limits in the last minute: " + std::to_string(h.discovery) +
                    " discovery replies, " + std::to_string(h.commands) + " commands, " + std::to_string(h.closes) +
                    " closes to hosts without a session");
}

std::vector<Outgoing> MediaService::tick(long long elapsedMs)
{
    std::vector<Outgoing> out;
    if (elapsedMs <= 0) return out;
    m_clockMs += elapsedMs;
    if (m_config.approvals) m_config.approvals->tick(m_clockMs);
    applyHeldSetters(out);

    const bool wasPlaying = m_player->playing();
    unsigned changed = m_player->advance(elapsedMs);
    bool due = false;
    if (wasPlaying) {
        m_sinceReport += elapsedMs;
        due = m_sinceReport >= REPORT_EVERY_MS;
        if (due) m_sinceReport %= REPORT_EVERY_MS;
        // Plain progress is reported once a second; a new track or a stop at once.
        if (!due && !(changed & (TRACK | PLAYING))) changed &= ~POSITION;
        if (due) changed |= POSITION;
        reportChanges(changed, out);
    }
    repeatTitle(due && m_player->playing(), out);

    for (auto& entry : m_sessions) {
        Session& s = entry.second;
        const unsigned ready = s.pushes.due(m_clockMs);
        for (int k = 0; k < REPORT_KINDS; ++k)
            if (s.pushing && s.active(m_clockMs) && (ready >> k) & 1u) send(s, static_cast<ReportKind>(k), out);
    }
    tellNotice();
    return out;
}

std::vector<Outgoing> MediaService::endSessions()
{
    std::vector<Outgoing> out;
    for (const auto& entry : m_sessions) {
        const Session& s = entry.second;
        if (s.pushing && s.portKnown)
            out.push_back({Channel::COMMAND, s.commandPeer(), reportClose(), s.local, s.sessionPort});
        out.push_back({Channel::DISCOVERY, s.discoveryPeer(), closeMessage(), s.local});
    }
    m_sessions.clear();
    return out;
}

}  // namespace zimsvc
