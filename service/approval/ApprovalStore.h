#pragma once
// The clients the PC's owner let in, kept in a text file of the user's own
// ($XDG_CONFIG_HOME/zim-media-service/phones, mode 0600 in a 0700 folder), and
// the ones waiting for an answer (the `waiting` file beside it, written by the
// running service only, read by the command line).
//
// A client is a phone (known by the MAC text of its open request) or a browser
// (known by a random token it holds as a cookie). Every write goes to a
// temporary file that is then renamed over the old one, under a lock, after
// re-reading what is on disk: the command line and the running service change
// the same file without losing each other's changes. A file that cannot be
// read whole is copied aside, said so on stderr, and what could be read of it
// kept; it is never emptied on the quiet.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "service/base/Ipv4.h"  // ipText, parseIp: how the files write addresses

namespace zimsvc {

struct Client {
    std::string kind;      // KIND_PHONE or KIND_BROWSER
    std::string id;        // a phone's MAC text, a browser's token
    std::string name;      // "bada phone", a browser's own name; may be empty
    uint32_t address = 0;  // IPv4 (host order) it was last seen from; 0: not known
    time_t approved = 0;   // when let in (waiting: when first asked about)
    time_t lastSeen = 0;
    // A waiting client's short number, made by the service and never reused in
    // the waiting list: the owner approves it by this, not by text it chose. 0: none.
    int number = 0;
    // A waiting client's answer so far (STATUS_*; empty: asked), and since when.
    std::string status;
    time_t statusAt = 0;
    // A phone paired by key: its public key (text form); empty: known by its
    // MAC text only, not verified.
    std::string key;
    // The six digits the owner compares with the phone's screen (never stored).
    std::string code;
};

class ApprovalStore {
public:
    static constexpr const char* KIND_PHONE = "phone";
    static constexpr const char* KIND_BROWSER = "browser";
    // What became of a waiting client's question.
    static constexpr const char* STATUS_ASKED = "asked";            // the owner is being asked
    static constexpr const char* STATUS_DENIED = "denied";          // the owner said Deny
    static constexpr const char* STATUS_UNANSWERED = "unanswered";  // the question ran out
    static constexpr const char* STATUS_LOGGED = "logged";          // no desktop question: the log names it

    // The folder holding the files; empty `folder` means the user's default
    // ($XDG_CONFIG_HOME/zim-media-service, else ~/.config/zim-media-service).
    explicit ApprovalStore(std::string folder = {});
    static std::string defaultFolder();

    // Reads both files. False, with the reason in error(), when the approved
    // list cannot be read (then nothing of it is known and saves are refused, so
    // the file is not overwritten with less than it holds). A damaged file is
    // read as far as it goes and kept aside: true, with warning() saying where.
    bool load();
    // Reads the approved list again when the file changed on disk since we last
    // read or wrote it (another process wrote it); true when it did.
    bool reloadIfChanged();

    const std::vector<Client>& approved() const { return m_approved; }
    const std::vector<Client>& waiting() const { return m_waiting; }
    const Client* findApproved(const std::string& id) const;
    // The approved phone paired with this public key (text form), or null.
    const Client* findApprovedKey(const std::string& key) const;
    // The most recently seen waiting client at this address.
    const Client* findWaitingAt(uint32_t address) const;
    const Client* findWaiting(const std::string& id) const;
    const Client* findWaitingNumber(int number) const;
    // An approved browser by the start of its token's hash (as `phones` shows
    // it); null when none or more than one match.
    const Client* findBrowserByHash(const std::string& prefix) const;
    // What `phones` and the log show for a browser: the start of its token's
    // hash, never the token (the cookie's secret).
    static std::string tokenHash(const std::string& token);

    // Each changes the file (and our copy): false, with error(), when it could
    // not be written.
    bool approve(Client client);         // replaces an entry with the same id (the service clears it from waiting)
    bool forget(const std::string& id);  // false with error() "not approved" when unknown
    // Last seen (and address) of an approved client. The sightings are kept
    // and written together, at most once a minute (flushSeen), so phones that
    // search every 5 s cost one disk write a minute in all.
    bool noteSeen(const std::string& id, uint32_t address, time_t now);
    // Writes the sightings kept since the last write, when a minute has passed.
    bool flushSeen(time_t now);

    // The waiting list (bounded: the most recently seen MAX_WAITING).
    bool addWaiting(Client client);
    bool dropWaiting(const std::string& id);
    // What became of a waiting client's question (STATUS_*), written at once.
    bool setWaitingStatus(const std::string& id, const std::string& status, time_t at);
    // A waiting client asked again from where it asked: its last seen, written with
    // the others' at most once a minute (flushWaiting), so phones that search
    // every 5 s while they wait cost one write a minute.
    bool noteWaitingSeen(const std::string& id, uint32_t address, time_t now);
    bool flushWaiting(time_t now);

    const std::string& error() const { return m_error; }
    const std::string& warning() const { return m_warning; }
    const std::string& folder() const { return m_folder; }
    std::string approvedPath() const { return m_folder + "/phones"; }
    std::string waitingPath() const { return m_folder + "/waiting"; }

    // A fresh browser token: 128 random bits as 32 hex digits.
    static std::string newToken();
    // Whether text can be an id (printable ASCII, no spaces, 1 to 64 bytes).
    static bool usableId(const std::string& id);
    // A name as stored and shown: controls and tabs become spaces, at most 64 bytes.
    static std::string cleanName(const std::string& name);

    static constexpr size_t MAX_WAITING = 32;
    static constexpr time_t SEEN_WRITE_EVERY_S = 60;

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        long long mtimeNs = 0;
        off_t size = -1;
        bool operator==(const Stamp&) const = default;
    };
    enum class Read { OK, MISSING, FAILED };

    Read readList(const std::string& path, std::vector<Client>& into, bool keepAside);
    bool writeList(const std::string& path, const std::vector<Client>& list, const std::string& heading);
    bool writeWaiting();
    // Temporaries a killed writer left beside the files.
    void removeStaleTemporaries() const;
    bool ensureFolder();
    Stamp stampOf(const std::string& path) const;
    // Runs change() on the list as it is on disk now, under the lock, and writes it.
    template <class Change> bool update(Change change);

    std::string m_folder;
    std::vector<Client> m_approved;
    std::vector<Client> m_waiting;
    Stamp m_stamp;
    struct Seen {
        uint32_t address = 0;
        time_t at = 0;
    };
    std::map<std::string, Seen> m_pendingSeen;
    time_t m_seenWrittenAt = 0;
    int m_lastNumber = 0;             // the highest waiting number handed out
    bool m_waitingSeenDirty = false;  // a last seen of the waiting list not written yet
    time_t m_waitingWrittenAt = 0;
    bool m_readable = true;  // the approved list could be read (or did not exist)
    std::string m_error;
    std::string m_warning;
};

}  // namespace zimsvc
