#include "service/MediaService.h"

#include <algorithm>
#include <cctype>

#include "service/Protocol.h"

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

template <class Map> void evictOldest(Map& peers, size_t limit)
{
    while (peers.size() > limit) {
        auto oldest = std::min_element(peers.begin(), peers.end(),
                                       [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
        peers.erase(oldest);
    }
}

// A datagram the remote could have sent: at least one of its commands in it.
// Junk, and a phone's own goodbye, get no answer without a session.
bool madeOfCommands(const char* bytes, size_t length)
{
    static const char* const WORDS[] = {
        "media.init",        "media.get_complete", "media.get_shortlist", "media.play",       "media.prev",
        "media.next",        "media.add_pos",      "media.set_pos",       "media.set_volume", "media.add_volume",
        "media.set_shuffle", "media.set_repeat",   "media.set_track",
    };
    for (const std::string& line : splitMessages(bytes, length)) {
        std::string word, arg;
        splitCommand(line, word, arg);
        for (const char* known : WORDS)
            if (word == known) return true;
    }
    return false;
}

std::string addressText(uint32_t address)
{
    std::string text = peerText(Peer{address, 0});
    text.resize(text.find(':'));
    return text;
}

}  // namespace

std::string peerText(const Peer& p)
{
    return std::to_string(p.address >> 24) + "." + std::to_string((p.address >> 16) & 0xff) + "." +
           std::to_string((p.address >> 8) & 0xff) + "." + std::to_string(p.address & 0xff) + ":" +
           std::to_string(p.port);
}

MediaService::MediaService(ServiceConfig config, std::unique_ptr<Player> player)
    : m_config(std::move(config)), m_player(std::move(player))
{
    if (m_config.maxPhones < 1) m_config.maxPhones = 1;
}

bool MediaService::isOpen(uint32_t host) const
{
    return std::any_of(m_phones.begin(), m_phones.end(), [&](const auto& p) { return p.first.address == host; });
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
    for (const std::string& line : splitMessages(bytes, length)) handleDiscoveryLine(from, local, line, out);
    return out;
}

void MediaService::handleDiscoveryLine(const Peer& from, uint32_t local, const std::string& line,
                                       std::vector<Outgoing>& out)
{
    std::vector<std::string> f = fields(line);
    std::string keyword = lower(f[0]);
    const std::string& name = m_config.serviceName;
    // Without our own address there is nothing a phone could send its open request to.
    bool canOffer = local != 0;
    std::string offerText = "server;" + name + ";" + addressText(local) + ";";

    if (keyword == "whois" && canOffer) {
        out.push_back({Channel::DISCOVERY, from, offerText, local});
    } else if (keyword == "search" && f[1] == name && canOffer) {
        out.push_back({Channel::DISCOVERY, from, offerText, local});
    } else if (keyword == "open" && f[1] == name && canOffer && admits(from, f[3])) {
        m_usedOne = true;
        m_phones[from] = Seen{++m_serial, local};
        evictOldest(m_phones, m_config.maxPhones);
        dropSessionsOfClosedHosts();
        out.push_back({Channel::DISCOVERY, from,
                       "connect;" + name + ";" + addressText(local) + ";" + std::to_string(m_config.commandPort) + ";",
                       local});
    } else if (keyword == "close" && f[1] == name) {
        m_usedOne = true;
        m_phones.erase(from);
        dropSessionsOfClosedHosts();
    }
    // Anything else (our own offers echoed, other services' words) is not for us.
}

std::vector<Outgoing> MediaService::onCommand(const Peer& from, uint32_t local, const char* bytes, size_t length)
{
    std::vector<Outgoing> out;
    m_lastDrop.clear();
    m_usedOne = false;
    if (!bytes || length > MAX_DATAGRAM) {
        m_lastDrop = "longer than " + std::to_string(MAX_DATAGRAM) + " bytes";
        return out;
    }
    // A command port is reachable by anyone who can guess it: only a host that
    // went through the open handshake (and so passed the sender rules) is heard.
    if (!isOpen(from.address)) {
        m_lastDrop = "no open session from this host";
        tellClosed(from, local, bytes, length, out);
        return out;
    }
    for (const std::string& line : splitMessages(bytes, length)) handleCommandLine(from, local, line, out);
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
    if (!m_config.senders.allows(from.address) || !madeOfCommands(bytes, length)) return;
    if (!m_closeLimiter.allow(from.address, m_clockMs)) return;
    out.push_back({Channel::DISCOVERY, Peer{from.address, m_config.discoveryPort}, closeMessage(), local});
}

bool MediaService::admits(const Peer& from, const std::string& phone)
{
    // A phone not let in gets no answer at all, and keeps searching.
    return !m_config.approvals || m_config.approvals->admitOpen(phone, from.address, m_clockMs) == Admission::ADMITTED;
}

void MediaService::dropSessionsOfClosedHosts()
{
    // A command session lives only while a phone on its host is open (a phone that
    // closed, or was pushed out by newer ones, gets no more reports).
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = isOpen(it->first.address) ? std::next(it) : m_sessions.erase(it);
}

void MediaService::touchSession(const Peer& from, uint32_t local)
{
    m_sessions[from] = Seen{++m_serial, local};
    evictOldest(m_sessions, m_config.maxPhones);
}

void MediaService::handleCommandLine(const Peer& from, uint32_t local, const std::string& line,
                                     std::vector<Outgoing>& out)
{
    std::string word, arg;
    splitCommand(line, word, arg);
    auto reply = [&](const std::string& text) { out.push_back({Channel::COMMAND, from, text, local}); };
    int n = 0;
    double d = 0;
    unsigned changed = NOTHING;

    if (word == "media.init") {
        m_usedOne = true;
        touchSession(from, local);
        reply(reportApp(m_player->appName()));
        return;
    }
    if (word == "media.close") {
        m_usedOne = true;
        m_sessions.erase(from);
        return;
    }
    if (word == "media.get_complete") {
        m_usedOne = true;
        touchSession(from, local);
        const Player& p = *m_player;
        for (const std::string& r : {reportTitle(p), reportPosition(p), reportVolume(p), reportSpeed(p),
                                     reportShuffle(p), reportRepeat(p), reportTrack(p)})
            reply(r);
        return;
    }
    if (word == "media.get_shortlist") {
        if (!parseInt(arg, n) || n < 1) return;
        m_usedOne = true;
        touchSession(from, local);
        reply(reportShortlist(*m_player, std::min(n, MAX_SHORTLIST)));
        return;
    }

    Player& p = *m_player;
    if (word == "media.play" && arg.empty()) changed = p.togglePlay();
    else if (word == "media.prev" && arg.empty()) changed = p.prev();
    else if (word == "media.next" && arg.empty()) changed = p.next();
    else if (word == "media.add_pos" && parseDouble(arg, d)) changed = p.addPosition(d);
    else if (word == "media.set_pos" && parseDouble(arg, d)) changed = p.setPositionPercent(d);
    else if (word == "media.set_volume" && parseDouble(arg, d)) changed = p.setVolume(d);
    else if (word == "media.add_volume" && parseDouble(arg, d)) changed = p.addVolume(d);
    else if (word == "media.set_shuffle" && parseInt(arg, n)) changed = p.setShuffle(n);
    else if (word == "media.set_repeat" && parseInt(arg, n)) changed = p.setRepeat(n);
    else if (word == "media.set_track" && parseInt(arg, n)) {
        if (n < 1 || n > p.trackCount()) return;
        changed = p.setTrack(n - 1);
    } else {
        return;  // unknown word or malformed argument
    }
    m_usedOne = true;
    touchSession(from, local);
    if (changed & POSITION) m_sinceReport = 0;
    reportChanges(changed, out);
}

void MediaService::toAll(const std::string& text, std::vector<Outgoing>& out)
{
    for (const auto& s : m_sessions) out.push_back({Channel::COMMAND, s.first, text, s.second.local});
}

void MediaService::reportChanges(unsigned changed, std::vector<Outgoing>& out)
{
    const Player& p = *m_player;
    // A new player's name makes every phone ask for the whole state again.
    if (changed & APP) toAll(reportApp(p.appName()), out);
    if (changed & TRACK) toAll(reportTitle(p), out);
    // The track report also makes the phones fetch the playlist window anew.
    if (changed & (TRACK | LIST)) toAll(reportTrack(p), out);
    if (changed & POSITION) toAll(reportPosition(p), out);
    if (changed & PLAYING) toAll(reportSpeed(p), out);
    if (changed & VOLUME) toAll(reportVolume(p), out);
    if (changed & SHUFFLE) toAll(reportShuffle(p), out);
    if (changed & REPEAT) toAll(reportRepeat(p), out);
}

std::vector<Outgoing> MediaService::onPlayer()
{
    std::vector<Outgoing> out;
    unsigned changed = m_player->process();
    if (changed & POSITION) m_sinceReport = 0;
    reportChanges(changed, out);
    return out;
}

std::vector<Outgoing> MediaService::tick(long long elapsedMs)
{
    std::vector<Outgoing> out;
    if (elapsedMs <= 0) return out;
    m_clockMs += elapsedMs;
    if (m_config.approvals) m_config.approvals->tick(m_clockMs);
    bool wasPlaying = m_player->playing();
    unsigned changed = m_player->advance(elapsedMs);
    if (!wasPlaying) return out;

    m_sinceReport += elapsedMs;
    bool due = m_sinceReport >= REPORT_EVERY_MS;
    if (due) m_sinceReport %= REPORT_EVERY_MS;
    // Plain progress is reported once a second; a new track or a stop at once.
    if (!due && !(changed & (TRACK | PLAYING))) changed &= ~POSITION;
    if (due) changed |= POSITION;
    reportChanges(changed, out);
    return out;
}

std::vector<Outgoing> MediaService::endSessions()
{
    std::vector<Outgoing> out;
    for (const auto& s : m_sessions) out.push_back({Channel::COMMAND, s.first, reportClose(), s.second.local});
    for (const auto& p : m_phones) out.push_back({Channel::DISCOVERY, p.first, closeMessage(), p.second.local});
    m_sessions.clear();
    m_phones.clear();
    return out;
}

}  // namespace zimsvc
