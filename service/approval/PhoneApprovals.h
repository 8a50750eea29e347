#pragma once
// Who may open a session: phones (and browsers) the PC's owner approved, and
// any client on loopback (the PC's own user). An unknown client is not let in;
// its first request asks the owner (a desktop notification with "Allow" and
// "Deny", or, with no notification daemon, one log line naming the command
// that approves it). Questions are bounded so a stranger cannot flood the
// desktop: one per client at a time, a few a minute in all, and after a "Deny"
// or no answer that client is not asked about again for a quiet time.
//
// The few questions a minute go to clients that ask again as a phone does
// (it searches every few seconds): a client is asked about at a request from
// the same address at least REPEAT_MIN_MS after its first. A flood of one-off
// open requests from forged addresses (whose senders never see an answer and
// send each name once) never spends a question, so a real new phone is asked
// at its second request however many strangers' requests come in between. A
// browser comes over a connection, whose sender is no forgery: it is asked
// about at once.
//
// The approved list lives in an ApprovalStore; changes made by the command line
// (`zim-media-service approve`, `forget`) are picked up by tick() on the fly.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/approval/ApprovalStore.h"
#include "service/approval/OwnerNotifier.h"

namespace zimsvc {

enum class Admission {
    ADMITTED,  // approved, loopback, or every client is let in
    WAITING,   // not approved: the owner is asked, or was asked and has not said yes
    REFUSED,   // not usable as a client (no id)
};

struct ApprovalOptions {
    std::string folder;                      // the store's folder; empty: the user's default
    bool approveAll = false;                 // let every client in, as without approvals
    long long quietMs = 10 * 60 * 1000;      // after Deny or no answer
    int questionsPerWindow = 3;              // questions (or log lines) in all...
    long long windowMs = 60 * 1000;          // ...per this time
    long long answerWaitMs = 2 * 60 * 1000;  // an unanswered question counts as no answer after this
    // Where the service's messages go (one line each, without the newline);
    // default stderr, prefixed with the program's name.
    std::function<void(const std::string&)> log;
    // The command line's name, for the approving command in the log line.
    std::string command = "zim-media-service";
};

class PhoneApprovals {
public:
    // `notifier` may be null (headless): then unknown clients are logged.
    PhoneApprovals(ApprovalOptions options, std::unique_ptr<OwnerNotifier> notifier);
    ~PhoneApprovals();

    // Reads the store; false (the reason logged) when the approved list cannot be
    // read: the service still runs, letting in loopback clients only.
    bool open();

    // One client asks to be let in, at `nowMs` on the clock tick() is given
    // (the media service's); without it, at the time of the last tick().
    Admission admit(const Client& client, long long nowMs);
    Admission admit(const Client& client) { return admit(client, m_nowMs); }
    // Whether this client would be let in, without asking anyone or noting
    // anything (for requests after the first, such as a browser's each call).
    bool admitted(const Client& client) const;
    // An open request's phone ("bada phone:<MAC text>"): admit() for it. One
    // without a usable MAC text gets in only on loopback.
    // A phone paired by key is refused here without a question: its MAC text
    // alone, which anyone on the Wi-Fi can copy, no longer lets it in.
    Admission admitOpen(const std::string& nameAndMac, uint32_t address, long long nowMs);
    // An open request that names the phone's public key (text form) too.
    // Let in when that key is paired; refused, unasked, when the MAC text is
    // paired with another key; otherwise the owner is asked, the question
    // showing `code` (the six digits the phone shows), and Allow pins the key.
    Admission admitKeyed(const std::string& nameAndMac, const std::string& key, const std::string& code,
                         uint32_t address, long long nowMs);
    // The phone in an open request: "bada phone:<MAC text>" (the MAC text may
    // itself hold colons). Nothing when there is no usable MAC text.
    static std::optional<Client> phoneFromOpen(const std::string& nameAndMac, uint32_t address);

    // Time passes: the owner's answers are applied, the file is read again if
    // another process changed it, unanswered questions run out.
    void tick(long long nowMs);

    bool approveAll() const { return m_options.approveAll; }
    static bool loopback(uint32_t address) { return (address >> 24) == 127; }
    static constexpr long long REPEAT_MIN_MS = 2000;
    static constexpr long long REPEAT_MAX_MS = 60000;
    // 512 KB, made when the first unknown client asks.
    static constexpr size_t SIGHTINGS = 65536;
    static constexpr size_t SIGHTING_WAYS = 4;
    ApprovalStore& store() { return m_store; }
    const ApprovalStore& store() const { return m_store; }
    // Whether the owner is being asked about this id now.
    bool asking(const std::string& id) const;
    // Whether the owner said Deny to this id within the quiet time.
    bool denied(const std::string& id, long long nowMs) const;

private:
    struct Known {
        long long quietUntil = 0;  // not asked about again before this
        long long askedAt = -1;    // a question is open since then; -1: none
        long long lastHeard = 0;
        bool denied = false;  // the quiet time follows the owner's Deny
    };

    void say(const std::string& line) const;
    bool spendQuestion(long long nowMs);
    void apply(const Answer& answer, long long nowMs);
    void forgetOldest();
    void logUnasked(const Client& client, const std::string& why) const;
    // Says who came onto or went off the approved list since `before`.
    void tellListChanges(const std::vector<Client>& before) const;
    // Notes this request; true when the same client asked from the same address before, long enough ago.
    bool askedBefore(const Client& client, long long nowMs);

    ApprovalOptions m_options;
    std::unique_ptr<OwnerNotifier> m_notifier;
    ApprovalStore m_store;
    std::map<std::string, Known> m_known;     // unknown clients heard of, bounded
    std::vector<long long> m_spent;           // when recent questions were put
    std::set<std::string> m_approvedThisRun;  // allowed while the file could not be written
    long long m_lastReload = 0;
    long long m_nowMs = 0;  // the time tick() was last given
    bool m_seenFailed = false;
    // First sightings of unknown clients, by a keyed hash of id and address, in
    // a fixed table: a flood overwrites a slot now and then but takes no memory.
    struct Sighting {
        uint32_t key = 0;
        uint32_t atMs = 0;
    };
    std::vector<Sighting> m_sightings;
    uint32_t m_seed = 0;
};

}  // namespace zimsvc
