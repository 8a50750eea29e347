#include "service/MediaService.h"

#include <algorithm>
#include <cctype>

#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"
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
      m_discoveryLimiter(DISCOVERY_REPLIES_PER_SECOND, DISCOVERY_REPLY_BURST), m_closeLimiter(1, 1),
      m_keyed(m_config.identity.get())
{}

bool MediaService::isKeyed(uint32_t host) const
{
    const Session* s = m_sessions.find(host);
    return s && m_keyed.livePhone(host, s->openedMs) != nullptr;
}

Outgoing MediaService::toPhone(const Session& s, std::string text)
{
    using Osp::Security::SealedChannel;
    SealedChannel* channel = m_keyed.live(s.host, s.openedMs);
    if (!channel) return Outgoing{Channel::COMMAND, s.commandPeer(), std::move(text), s.local, s.sessionPort};
    // The sealed frame must fit the datagram a phone reads: the text is cut to the room left.
    const size_t length = std::min(text.size(), MAX_DATAGRAM - SealedChannel::OVERHEAD);
    std::string frame(length + SealedChannel::OVERHEAD, '\0');
    frame.resize(channel->seal(reinterpret_cast<const uint8_t*>(text.data()), length,
                               reinterpret_cast<uint8_t*>(frame.data()), frame.size()));
    text.resize(length);
    return Outgoing{Channel::COMMAND, s.commandPeer(), std::move(frame), s.local, s.sessionPort, true, std::move(text)};
}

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
    const std::vector<std::string> lines = splitMessages(bytes, length);
    // Our remote's keys ride on a line of their own after the open or close
    // line; a phone without keys never sends one.
    m_pairFields.clear();
    for (size_t i = 1; i < lines.size() && i < DISCOVERY_LINES_PER_DATAGRAM; ++i) {
        std::vector<std::string> f = fields(lines[i]);
        if (lower(f[0]) == "pair" && f[1] == m_config.serviceName) {
            m_pairFields = std::move(f);
            break;
        }
    }
    size_t looked = 0;
    for (const std::string& line : lines) {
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
        else if (!m_pairFields.empty() && m_keyed.usable()) openKeyedSession(from, local, f[3], m_pairFields, out);
        else openSession(from, local, f[3], out);
        return true;
    }
    if (keyword == "close" && f[1] == name) {
        // Only from where the session was opened: anyone can name the phone's address.
        m_usedOne = true;
        Session* s = m_sessions.find(from.address);
        if (s && s->discoveryPeer() == from && closeAllowed(*s)) {
            m_sessions.erase(from.address);
            m_keyed.forget(from.address);
        }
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

bool MediaService::closeAllowed(const Session& s)
{
    Osp::Security::SealedChannel* channel = m_keyed.live(s.host, s.openedMs);
    if (!channel) return true;
    // "pair;<name>;<sealed close line>;": anyone can send the plain close from the phone's address.
    if (m_pairFields.size() < 3) {
        m_lastDrop = "close of a keyed session without its seal";
        return false;
    }
    uint8_t frame[256];
    uint8_t text[256];
    size_t n = 0;
    if (!Osp::Security::PairingKeys::bytesFromText(m_pairFields[2], frame, sizeof frame, n)) return false;
    const long opened = channel->open(frame, n, text, sizeof text);
    if (opened < 0 || std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(opened)) != closeMessage()) {
        m_lastDrop = "close of a keyed session with a wrong seal";
        return false;
    }
    return true;
}

void MediaService::openKeyedSession(const Peer& from, uint32_t local, const std::string& phone,
                                    const std::vector<std::string>& pair, std::vector<Outgoing>& out)
{
    using Osp::Security::PairingKeys;
    Osp::Security::Key key, ephemeral;
    if (pair.size() < 4 || !PairingKeys::keyFromText(pair[2], key) || !PairingKeys::keyFromText(pair[3], ephemeral)) {
        m_lastDrop = "open request with unusable keys";
        return;
    }
    const std::string code = PairingKeys::pairingCode(key, m_config.identity->keys().publicKey);
    const Admission admission = m_config.approvals
                                    ? m_config.approvals->admitKeyed(phone, pair[2], code, from.address, m_clockMs)
                                    : Admission::ADMITTED;
    if (admission == Admission::WAITING) {
        // Told as any phone held for the owner is, and our key beside, so the
        // phone can show the code the owner is asked to compare.
        const std::optional<Client> c = PhoneApprovals::phoneFromOpen(phone, from.address);
        const bool denied = c && m_config.approvals && m_config.approvals->denied(c->id, m_clockMs);
        std::string text = (denied ? "denied;" : "wait;") + m_config.serviceName + ";" + ipText(local) + ";";
        text.push_back('\0');
        reply(from, local, text + m_keyed.keyLine(m_config.serviceName), out);
        return;
    }
    if (admission != Admission::ADMITTED) {
        m_lastDrop = "phone not let in";
        return;
    }
    if (!m_sessions.canOpen(from.address, m_clockMs)) {
        m_lastDrop = "no room: all " + std::to_string(m_config.maxPhones) + " sessions are in use";
        return;
    }
    const std::string head = "connect;" + m_config.serviceName + ";" + ipText(local) + ";";
    const std::string line = m_keyed.handshake(from.address, m_config.serviceName, key, ephemeral, m_clockMs);
    if (line.empty()) {
        m_lastDrop = "open request with unusable keys";
        return;
    }
    // No budget for the answer: no session either, so a flood cannot take the places.
    if (!m_budget.spend(datagramSize(head + "65535;") + line.size() + 1, m_clockMs)) {
        ++m_heldBack.discovery;
        return;
    }
    // The session (an active one of this host stays as it is) waits for the
    // phone's first sealed frame: until then its keys are not the session's,
    // and no plain command counts in it.
    Session* s = m_sessions.open(from, local, m_clockMs);
    if (!s) return;
    std::string confirm = head + std::to_string(s->sessionPort) + ";";
    confirm.push_back('\0');
    out.push_back({Channel::DISCOVERY, from, confirm + line, local});
}

void MediaService::openSession(const Peer& from, uint32_t local, const std::string& phone, std::vector<Outgoing>& out)
{
    if (!admits(from, local, phone, out)) {
        const std::optional<Client> c = PhoneApprovals::phoneFromOpen(phone, from.address);
        const Client* paired = c && m_config.approvals ? m_config.approvals->store().findApproved(c->id) : nullptr;
        if (paired && !paired->key.empty()) m_lastDrop = "the MAC text of a phone paired by key, without its key";
        return;
    }
    const Session* active = m_sessions.find(from.address);
    if (active && active->active(m_clockMs) && isKeyed(from.address)) {
        // Anyone can send a plain open from a keyed phone's address.
        m_lastDrop = "plain open request to the host of a keyed session";
        return;
    }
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
    m_keyed.forget(from.address);  // a phone without keys at this address now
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
    m_lastOpened.clear();
    m_usedOne = false;
    if (!bytes || length > MAX_DATAGRAM) {
        m_lastDrop = "longer than " + std::to_string(MAX_DATAGRAM) + " bytes";
        return out;
    }
    if (Osp::Security::SealedChannel::looksSealed(reinterpret_cast<const uint8_t*>(bytes), length)) {
        onSealedCommand(from, local, bytes, length, port, out);
        return out;
    }
    if (m_keyed.knows(from.address) && m_sessions.find(from.address)) {
        // Plain text from a keyed phone's host (or one whose keyed open is pending) is anyone's.
        m_lastDrop = "plain command to a keyed session";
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

void MediaService::onSealedCommand(const Peer& from, uint32_t local, const char* bytes, size_t length, uint16_t port,
                                   std::vector<Outgoing>& out)
{
    Session* s = m_sessions.find(from.address);
    if (!s) {
        m_lastDrop = "no open session from this host";
        // A phone whose session this service forgot (it restarted) learns so
        // and pairs again; the reply is no bigger than the frame.
        if (!m_keyed.knows(from.address)) tellClosed(from, local, bytes, length, out);
        return;
    }
    if (s->sessionPort != (port ? port : m_config.commandPort)) {
        m_lastDrop = "not on the port this host's session was given";
        return;
    }
    std::string text;
    bool promoted = false;
    if (!m_keyed.open(from.address, s->openedMs, reinterpret_cast<const uint8_t*>(bytes), length, text, promoted)) {
        m_lastDrop = "sealed datagram that does not open (forged, replayed or of another session)";
        return;
    }
    if (s->portKnown && s->commandPort != from.port && !promoted) {
        m_lastDrop = "not the port of this host's session";
        return;
    }
    if (promoted) {
        // The phone proved its keys: they are the session's now, from the port it uses.
        m_keyed.bind(from.address, s->openedMs);
        s->portKnown = false;
        m_keyed.prune([this](uint32_t host, long long openedMs) {
            const Session* live = m_sessions.find(host);
            return live && live->openedMs == openedMs;
        });
    }
    m_lastOpened = text;
    size_t looked = 0;
    for (const std::string& line : splitMessages(text.data(), text.size())) {
        if (looked++ == COMMANDS_PER_DATAGRAM) break;
        handleCommandLine(*s, from, local, line, out);
    }
    if (!m_usedOne) m_lastDrop = "no known command in it";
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
    const bool sealed = Osp::Security::SealedChannel::looksSealed(reinterpret_cast<const uint8_t*>(bytes), length);
    if (!sealed && !madeOfCommands(bytes, length)) return;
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
    out.push_back(toPhone(s, reportText(s, kind)));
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
        if (s.pushing && s.portKnown) out.push_back(toPhone(s, reportClose()));
        out.push_back({Channel::DISCOVERY, s.discoveryPeer(), closeMessage(), s.local});
    }
    m_sessions.clear();
    m_keyed.clear();
    return out;
}

}  // namespace zimsvc
