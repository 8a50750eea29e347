#include "service/approval/PhoneApprovals.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <random>

#include "service/base/DisplayText.h"
#include "service/log/ServiceLog.h"

namespace zimsvc {

namespace {

constexpr size_t MAX_KNOWN = 256;  // unknown clients remembered (quiet times); the oldest go first
constexpr long long RELOAD_EVERY_MS = 1000;

std::string describe(const Client& c)
{
    // A browser's token is its key: it is never shown. A phone's name and MAC
    // text are a stranger's words: shown, never able to pass for ours.
    std::string who = c.kind == ApprovalStore::KIND_BROWSER ? "browser " + ApprovalStore::tokenHash(c.id)
                                                            : "phone \"" + DisplayText::safe(c.id) + "\"";
    if (!c.name.empty()) who += " (\"" + DisplayText::safe(c.name) + "\")";
    if (c.address) who += " at " + ipText(c.address);
    return who;
}

}  // namespace

PhoneApprovals::PhoneApprovals(ApprovalOptions options, std::unique_ptr<OwnerNotifier> notifier)
    : m_options(std::move(options)), m_notifier(std::move(notifier)), m_store(m_options.folder)
{}

PhoneApprovals::~PhoneApprovals() = default;

void PhoneApprovals::say(const std::string& line) const
{
    if (m_options.log) m_options.log(line);
    else ServiceLog::info(line);
}

bool PhoneApprovals::open()
{
    bool ok = m_store.load();
    if (!m_store.warning().empty()) say(m_store.warning());
    if (!ok) say("approved phones unknown: " + m_store.error() + "; only this PC's own phones get in");
    return ok;
}

std::optional<Client> PhoneApprovals::phoneFromOpen(const std::string& nameAndMac, uint32_t address)
{
    size_t colon = nameAndMac.find(':');
    if (colon == std::string::npos) return std::nullopt;
    Client c;
    c.kind = ApprovalStore::KIND_PHONE;
    c.name = ApprovalStore::cleanName(nameAndMac.substr(0, colon));
    c.id = nameAndMac.substr(colon + 1);
    c.address = address;
    if (!ApprovalStore::usableId(c.id)) return std::nullopt;
    return c;
}

bool PhoneApprovals::asking(const std::string& id) const
{
    auto it = m_known.find(id);
    return it != m_known.end() && it->second.askedAt >= 0;
}

bool PhoneApprovals::spendQuestion(long long nowMs)
{
    m_spent.erase(
        std::remove_if(m_spent.begin(), m_spent.end(), [&](long long t) { return nowMs - t >= m_options.windowMs; }),
        m_spent.end());
    if (static_cast<int>(m_spent.size()) >= m_options.questionsPerWindow) return false;
    m_spent.push_back(nowMs);
    return true;
}

void PhoneApprovals::forgetOldest()
{
    while (m_known.size() > MAX_KNOWN) {
        // An open question is kept: its answer must find its client.
        auto oldest = m_known.end();
        for (auto it = m_known.begin(); it != m_known.end(); ++it)
            if (it->second.askedAt < 0 && (oldest == m_known.end() || it->second.lastHeard < oldest->second.lastHeard))
                oldest = it;
        if (oldest == m_known.end()) return;
        m_known.erase(oldest);
    }
}

bool PhoneApprovals::denied(const std::string& id, long long nowMs) const
{
    const auto it = m_known.find(id);
    return it != m_known.end() && it->second.denied && nowMs < it->second.quietUntil;
}

Admission PhoneApprovals::admitOpen(const std::string& nameAndMac, uint32_t address, long long nowMs)
{
    std::optional<Client> phone = phoneFromOpen(nameAndMac, address);
    if (phone && !m_options.approveAll && !loopback(address)) {
        const Client* approved = m_store.findApproved(phone->id);
        if (approved && !approved->key.empty()) return Admission::REFUSED;
    }
    if (phone) return admit(*phone, nowMs);
    return m_options.approveAll || loopback(address) ? Admission::ADMITTED : Admission::REFUSED;
}

Admission PhoneApprovals::admitKeyed(const std::string& nameAndMac, const std::string& key, const std::string& code,
                                     uint32_t address, long long nowMs)
{
    if (m_options.approveAll || loopback(address)) return Admission::ADMITTED;
    std::optional<Client> phone = phoneFromOpen(nameAndMac, address);
    if (!phone || !ApprovalStore::usableId(key)) return Admission::REFUSED;
    if (const Client* paired = m_store.findApprovedKey(key)) {
        if (!m_store.noteSeen(paired->id, address, time(nullptr)) && !m_seenFailed) {
            m_seenFailed = true;
            say("cannot note when " + describe(*paired) + " was last seen: " + m_store.error());
        }
        return Admission::ADMITTED;
    }
    const Client* approved = m_store.findApproved(phone->id);
    if (approved && !approved->key.empty()) return Admission::REFUSED;  // another key holds this MAC text
    if (approved) {
        // The owner let this MAC text in (from the command line): its first
        // key is pinned to it, and from now on the MAC text alone is refused.
        Client paired = *approved;
        paired.key = key;
        paired.address = address;
        paired.lastSeen = time(nullptr);
        if (m_store.approve(paired)) say("paired " + describe(paired) + " by its key");
        else say("cannot pin the key of " + describe(paired) + ": " + m_store.error());
        return Admission::ADMITTED;
    }
    // Not known at all: the owner compares the code once, and Allow pins the key.
    phone->key = key;
    phone->code = code;
    return admit(*phone, nowMs);
}

bool PhoneApprovals::admitted(const Client& client) const
{
    return m_options.approveAll || loopback(client.address) ||
           (ApprovalStore::usableId(client.id) &&
            (m_store.findApproved(client.id) || m_approvedThisRun.count(client.id)));
}

Admission PhoneApprovals::admit(const Client& client, long long nowMs)
{
    if (m_options.approveAll || loopback(client.address)) return Admission::ADMITTED;
    if (!ApprovalStore::usableId(client.id)) return Admission::REFUSED;
    // A key asks once even for a phone its MAC text let in before.
    const Client* listed = m_store.findApproved(client.id);
    const bool approved = client.key.empty()
                              ? listed || m_approvedThisRun.count(client.id)
                              : (listed && listed->key == client.key) || m_approvedThisRun.count(client.key);
    if (approved) {
        if (!m_store.noteSeen(client.id, client.address, time(nullptr)) && !m_seenFailed) {
            m_seenFailed = true;  // once: a phone searching every 5 s would repeat it
            say("cannot note when " + describe(client) + " was last seen: " + m_store.error());
        }
        return Admission::ADMITTED;
    }

    // A waiting client's last seen is the true one, denied or not.
    if (!m_store.noteWaitingSeen(client.id, client.address, time(nullptr))) say(m_store.error());
    auto existing = m_known.find(client.id);
    // A phone is remembered (and asked about) only once it asked again as a
    // phone does: its datagram's sender may be forged. A browser's request
    // came over a connection, whose sender answered.
    const bool overDatagrams = client.kind != ApprovalStore::KIND_BROWSER;
    if (overDatagrams && existing == m_known.end() && !askedBefore(client, nowMs)) return Admission::WAITING;
    Known& known = m_known[client.id];
    known.lastHeard = nowMs;
    if (known.askedAt >= 0 || nowMs < known.quietUntil) return Admission::WAITING;
    // Over the budget the client is simply asked about on a later request.
    if (!spendQuestion(nowMs)) return Admission::WAITING;

    Client waiting = client;
    waiting.approved = waiting.lastSeen = waiting.statusAt = time(nullptr);
    const bool asked = m_notifier && m_notifier->ask(waiting);
    waiting.status = asked ? ApprovalStore::STATUS_ASKED : ApprovalStore::STATUS_LOGGED;
    if (!m_store.addWaiting(waiting)) say("cannot note the waiting " + describe(client) + ": " + m_store.error());
    if (asked) {
        known.askedAt = nowMs;
    } else {
        logUnasked(waiting, "");
        known.quietUntil = nowMs + m_options.quietMs;
    }
    forgetOldest();
    return Admission::WAITING;
}

bool PhoneApprovals::askedBefore(const Client& client, long long nowMs)
{
    if (m_sightings.empty()) {
        m_sightings.resize(SIGHTINGS);
        m_seed = std::random_device{}();
    }
    // FNV-1a over a seed only we know, the address and the id.
    uint32_t h = 2166136261u ^ m_seed;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 16777619u;
    };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(client.address >> shift));
    for (unsigned char c : client.id) mix(c);
    const uint32_t key = h | 1u;  // 0 is an empty slot
    const uint32_t now = static_cast<uint32_t>(nowMs);
    // A bucket of a few slots: a new sighting takes the oldest, so a phone's
    // first request is lost only when several newer ones fall on its bucket.
    Sighting* bucket = &m_sightings[((h >> 7) % (SIGHTINGS / SIGHTING_WAYS)) * SIGHTING_WAYS];
    Sighting* oldest = bucket;
    auto age = [now](const Sighting& slot) {
        return slot.key == 0 ? UINT32_MAX : static_cast<uint32_t>(now - slot.atMs);
    };
    for (size_t way = 0; way < SIGHTING_WAYS; ++way) {
        Sighting& slot = bucket[way];
        const long long since = static_cast<long long>(static_cast<uint32_t>(now - slot.atMs));
        if (slot.key == key && since <= REPEAT_MAX_MS) return since >= REPEAT_MIN_MS;  // too soon: the first stays
        if (age(slot) > age(*oldest)) oldest = &slot;
    }
    oldest->key = key;
    oldest->atMs = now;
    return false;
}

void PhoneApprovals::logUnasked(const Client& client, const std::string& why) const
{
    // The command to paste names the waiting list's number, which the service
    // made: nothing the client sent reaches it.
    const Client* waiting = m_store.findWaiting(client.id);
    const std::string advice = waiting && waiting->number > 0 ? "to let it in: " + m_options.command + " approve " +
                                                                    std::to_string(waiting->number)
                                                              : "to let it in, see: " + m_options.command + " phones";
    // How far the phone can be trusted: our remote's code to compare, or that
    // a MAC text proves nothing (before the advice, which is pasted whole).
    std::string trust;
    if (client.kind == ApprovalStore::KIND_PHONE)
        trust = !client.code.empty() ? "; code " + client.code + ": compare with the phone"
                : client.key.empty() ? "; not verified: MAC text only"
                                     : "";
    say(describe(client) + " asks to control the player" + (why.empty() ? "" : " (no desktop question: " + why + ")") +
        trust + "; " + advice);
}

void PhoneApprovals::apply(const Answer& answer, long long nowMs)
{
    auto it = m_known.find(answer.id);
    const Client* waiting = m_store.findWaiting(answer.id);
    Client client;
    if (waiting) client = *waiting;
    else {
        client.kind = ApprovalStore::KIND_PHONE;
        client.id = answer.id;
    }
    if (answer.verdict == Verdict::ALLOW) {
        client.approved = 0;  // now
        if (m_store.approve(client)) {
            say("approved " + describe(client));
        } else {
            // Let it in for as long as we run rather than lose the owner's word.
            m_approvedThisRun.insert(client.key.empty() ? client.id : client.key);
            say("approved " + describe(client) + " until the service stops: " + m_store.error());
        }
        if (!m_store.dropWaiting(client.id)) say(m_store.error());
        if (it != m_known.end()) m_known.erase(it);
        return;
    }
    if (it == m_known.end()) return;
    it->second.askedAt = -1;
    it->second.quietUntil = nowMs + m_options.quietMs;
    it->second.denied = answer.verdict == Verdict::DENY;
    const char* status = answer.verdict == Verdict::DENY      ? ApprovalStore::STATUS_DENIED
                         : answer.verdict == Verdict::UNASKED ? ApprovalStore::STATUS_LOGGED
                                                              : ApprovalStore::STATUS_UNANSWERED;
    if (!m_store.setWaitingStatus(answer.id, status, time(nullptr))) say(m_store.error());
    if (answer.verdict == Verdict::UNASKED) logUnasked(client, answer.why);
    else
        say((answer.verdict == Verdict::DENY ? "denied " : "no answer for ") + describe(client) +
            "; not asked about again for " + std::to_string(m_options.quietMs / 60000) + " minutes");
}

void PhoneApprovals::tellListChanges(const std::vector<Client>& before) const
{
    // The command line (or another writer) changed the list: said here, where
    // the running service's log is read.
    auto in = [](const std::vector<Client>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const Client& c) { return c.id == id; });
    };
    for (const Client& c : before)
        if (!in(m_store.approved(), c.id))
            say("forgot " + describe(c) +
                " (the approved list changed); it is let in no more, and a session it has "
                "ends when it ends (kill -USR1 ends every session)");
    for (const Client& c : m_store.approved())
        if (!in(before, c.id)) say("approved " + describe(c) + " (the approved list changed)");
}

void PhoneApprovals::tick(long long nowMs)
{
    m_nowMs = nowMs;
    if (!m_store.flushSeen(time(nullptr)) && !m_seenFailed) {
        m_seenFailed = true;
        say("cannot note when phones were last seen: " + m_store.error());
    }
    if (!m_store.flushWaiting(time(nullptr))) say(m_store.error());
    if (m_notifier)
        for (const Answer& a : m_notifier->takeAnswers(nowMs)) apply(a, nowMs);

    for (auto& [id, known] : m_known) {
        if (known.askedAt < 0 || nowMs - known.askedAt < m_options.answerWaitMs) continue;
        if (m_notifier) m_notifier->withdraw(id);
        apply(Answer{id, Verdict::NO_ANSWER, {}}, nowMs);
    }

    if (nowMs - m_lastReload < RELOAD_EVERY_MS && m_lastReload != 0) return;
    m_lastReload = nowMs;
    const std::vector<Client> before = m_store.approved();
    if (!m_store.reloadIfChanged()) return;
    tellListChanges(before);
    if (!m_store.warning().empty()) say(m_store.warning());
    if (!m_store.error().empty()) say("approved phones not read again: " + m_store.error());
    // Clients approved from the command line are no longer waiting or asked about.
    for (const Client& c : m_store.approved()) {
        if (asking(c.id) && m_notifier) m_notifier->withdraw(c.id);
        m_known.erase(c.id);
        if (m_store.findWaiting(c.id) && !m_store.dropWaiting(c.id)) say(m_store.error());
    }
}

}  // namespace zimsvc
