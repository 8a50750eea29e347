/*
 * Keeps the approved and the waiting clients in memory and in two tab-separated files in one
 * folder. A change to the approved list goes through update, which locks the folder, reads the
 * file afresh, applies the change and replaces the file, so what another process wrote meanwhile
 * is kept. The waiting list is written from memory without that fresh read. Call load before
 * adding waiting clients, as it restores their list and the last number given out. A stamp of the
 * approved file tells reloadIfChanged when to read again, and sightings are gathered so that they
 * do not cost a write each.
 */
#include "service/approval/ApprovalStore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

namespace zimsvc {

namespace {

// Heading lines start with `#`, which readList skips, so they can be written with every list and
// never come back as clients.
const char* const APPROVED_HEADING =
    "# Clients allowed to control the media player (zim-media-service approve / forget).\n"
    "# kind\tid\tname\taddress\tapproved\tlast seen\n";
const char* const WAITING_HEADING =
    "# Clients that asked and are not approved yet (written by the running service).\n"
    "# kind\tid\tname\taddress\tfirst asked\tlast seen\tnumber\tanswer\tanswered\n";
// The waiting list's numbers go on from here, so a number the log named is never another client's.
const char* const NUMBERED_UP_TO = "# numbered up to ";

// Checked both when a status is set and when a line is read, so that a status this class records
// can be read back.
bool knownStatus(const std::string& s)
{
    return s == ApprovalStore::STATUS_ASKED || s == ApprovalStore::STATUS_DENIED ||
           s == ApprovalStore::STATUS_UNANSWERED || s == ApprovalStore::STATUS_LOGGED;
}

// Before a paired phone's public key, the last field of its line.
constexpr char KEY_PREFIX[] = "key:";

// UTC keeps the files independent of the time zone: 86400 gives "1970-01-02T00:00:00Z". parseTime
// is the inverse, with "-" standing for zero.
std::string timeText(time_t t)
{
    if (t <= 0) return "-";
    tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool parseTime(const std::string& text, time_t& out)
{
    if (text == "-") {
        out = 0;
        return true;
    }
    tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // Text left over after the Z makes the field invalid, not just a field that fails to match.
    if (!end || *end) return false;
    out = timegm(&parts);
    // timegm reports failure as -1, so the second before 1970 is refused along with real failures.
    return out != static_cast<time_t>(-1);
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) out.push_back(field);
    // std::getline gives no empty field after a final tab: "a\t" would yield one field instead of
    // two, and parseClient depends on the count.
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

// Accepts 1 to 999999999, which fits an int without overflow. "042" builds up as 0, 4, 42; "0" is
// refused because zero means that a client has no number.
bool parseNumber(const std::string& text, int& out)
{
    if (text.empty() || text.size() > 9) return false;
    out = 0;
    for (char d : text) {
        if (d < '0' || d > '9') return false;
        out = out * 10 + (d - '0');
    }
    return out > 0;
}

// A line of the approved list (six fields), or of the waiting list: a seventh,
// its number, and two more (the answer and when) once its question has one.
bool parseClient(const std::string& line, Client& c, bool waiting)
{
    // The optional fields are taken off from the end: first the key, then the answer with its
    // time, then the number. What remains must be exactly the six fixed fields.
    std::vector<std::string> f = splitTabs(line);
    c.number = 0;
    c.key.clear();
    // Last, "key:<public key>" for a phone paired by key (the prefix tells it
    // from the waiting list's fields before it).
    if (f.size() > 6 && f.back().rfind(KEY_PREFIX, 0) == 0) {
        // sizeof counts the terminating null, so the prefix takes 5 - 1 = 4 characters and
        // "key:AB" leaves "AB".
        c.key = f.back().substr(sizeof KEY_PREFIX - 1);
        if (!ApprovalStore::usableId(c.key)) return false;
        f.pop_back();
    }
    c.status.clear();
    c.statusAt = 0;
    // Nine fields are a numbered line with an answer, eight the same without a number. Cutting the
    // last two leaves seven or six for the checks below.
    if (waiting && (f.size() == 8 || f.size() == 9)) {
        if (!knownStatus(f[f.size() - 2]) || !parseTime(f.back(), c.statusAt)) return false;
        c.status = f[f.size() - 2];
        f.resize(f.size() - 2);
    }
    if (waiting && f.size() == 7) {
        if (!parseNumber(f[6], c.number)) return false;
        f.pop_back();
    }
    if (f.size() != 6) return false;
    if (f[0] != ApprovalStore::KIND_PHONE && f[0] != ApprovalStore::KIND_BROWSER) return false;
    // clientLine writes names through cleanName, so a name that cleaning would still change did
    // not come from there and marks the line as damaged.
    if (!ApprovalStore::usableId(f[1]) || ApprovalStore::cleanName(f[2]) != f[2]) return false;
    c.kind = f[0];
    c.id = f[1];
    c.name = f[2];
    if (f[3] == "-") c.address = 0;
    else if (std::optional<uint32_t> a = parseIp(f[3])) c.address = *a;
    else return false;
    return parseTime(f[4], c.approved) && parseTime(f[5], c.lastSeen);
}

// The order of the optional fields must match the way parseClient takes them off. A numbered,
// denied client without a key gives nine fields, and a plain approved one gives six.
std::string clientLine(const Client& c)
{
    return c.kind + "\t" + c.id + "\t" + ApprovalStore::cleanName(c.name) + "\t" +
           (c.address ? ipText(c.address) : "-") + "\t" + timeText(c.approved) + "\t" + timeText(c.lastSeen) +
           (c.number > 0 ? "\t" + std::to_string(c.number) : "") +
           (c.status.empty() ? "" : "\t" + c.status + "\t" + timeText(c.statusAt)) +
           (c.key.empty() ? "" : "\t" + std::string(KEY_PREFIX) + c.key) + "\n";
}

// An exclusive lock on the folder's lock file for as long as it lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        // The lock is on a file of its own because the lists are replaced by rename: a lock on a
        // list would stay with the old file while the next writer locked the new one.
        m_fd = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Waits until any other holder lets go. On failure the descriptor is closed and held() is
        // false.
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        // Closing the descriptor also releases the flock lock.
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace

ApprovalStore::ApprovalStore(std::string folder) : m_folder(folder.empty() ? defaultFolder() : std::move(folder)) {}

// Looks at XDG_CONFIG_HOME, then HOME, then the home in the user database. A relative value in
// either variable is passed over, since it would make the folder depend on the working directory.
std::string ApprovalStore::defaultFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/zim-media-service";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : "";
    if (base.empty()) {
        if (const passwd* pw = getpwuid(getuid())) base = pw->pw_dir;
    }
    return base + "/.config/zim-media-service";
}

// Allows 1 to 64 printable ASCII characters without spaces, so an id cannot hold the tabs and
// newlines that separate fields and lines. Bytes from 0x80 up fail whether char is signed or not.
bool ApprovalStore::usableId(const std::string& id)
{
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Cuts to 64 bytes and turns control characters into spaces, so "a\tb" becomes "a b" and stays one
// field. Cleaning a clean name changes nothing, which parseClient uses as its test.
std::string ApprovalStore::cleanName(const std::string& name)
{
    std::string out = name.substr(0, 64);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = ' ';
    return out;
}

// Sixteen random bytes become 32 hex digits, well inside the 64 characters usableId allows. The
// result is empty on failure, so the caller has to check for that.
std::string ApprovalStore::newToken()
{
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};  // no randomness: better no token than a guessable one
        got += static_cast<size_t>(n);
    }
    static const char* const HEX = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // The high half of the byte goes first: 0xa7 adds "a", then "7".
        token += HEX[b >> 4];
        token += HEX[b & 15];
    }
    return token;
}

// writeList puts a new file in place, so device and inode usually tell a rewrite even where time
// and size agree. A missing file gives the default Stamp, the same value load keeps when there is
// no list.
ApprovalStore::Stamp ApprovalStore::stampOf(const std::string& path) const
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return Stamp{};
    return Stamp{st.st_dev, st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                 st.st_size};
}

bool ApprovalStore::ensureFolder()
{
    std::error_code ec;
    std::filesystem::path folder(m_folder);
    // The error code is not looked at, because a parent that could not be made shows up as the
    // failure of mkdir below.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    // The folder itself is open to its owner only; one that is already there keeps its mode.
    if (mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = "cannot make " + m_folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// keepAside also tells which list is read: true for the approved one, false for the waiting one
// with its numbers. With true the caller should hold the folder's lock, because a damaged file is
// renamed and written again here.
ApprovalStore::Read ApprovalStore::readList(const std::string& path, std::vector<Client>& into, bool keepAside)
{
    into.clear();
    struct stat st {};
    // This comes before the open, since opening a FIFO for reading would wait for a writer.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_error = path + " is not a file";
        return Read::FAILED;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return Read::MISSING;
        m_error = "cannot read " + path + ": " + std::strerror(errno);
        return Read::FAILED;
    }
    std::string line;
    int number = 0, bad = 0, firstBad = 0;
    const bool waiting = !keepAside;
    // Where each id is in `into`: a later line for the same id replaces the earlier in one look.
    std::unordered_map<std::string, size_t> at;
    while (std::getline(in, line)) {
        ++number;
        if (waiting && line.compare(0, std::strlen(NUMBERED_UP_TO), NUMBERED_UP_TO) == 0) {
            int upTo = 0;
            if (parseNumber(line.substr(std::strlen(NUMBERED_UP_TO)), upTo))
                m_lastNumber = std::max(m_lastNumber, upTo);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        Client c;
        if (parseClient(line, c, waiting)) {
            if (waiting) m_lastNumber = std::max(m_lastNumber, c.number);
            // emplace leaves an id that is already there alone and returns its old index, so a
            // repeated id overwrites its entry in place and keeps its position.
            auto [it, added] = at.emplace(c.id, into.size());
            if (added) into.push_back(c);
            else into[it->second] = c;
        } else if (++bad == 1) {
            firstBad = number;
        }
    }
    // A read error ends the loop just as the end of the file does; without this check, half a list
    // would pass for the whole.
    if (in.bad()) {
        m_error = "cannot read " + path + ": " + std::strerror(errno);
        return Read::FAILED;
    }
    // Unreadable lines in the waiting list are simply dropped, and the next write leaves them out.
    if (bad == 0 || !keepAside) return Read::OK;

    // Keep the file as it was, under a name of its own, and go on with what
    // could be read; the next write makes a clean file of it.
    char suffix[32];
    time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(suffix, sizeof suffix, ".damaged-%Y%m%dT%H%M%SZ", &parts);
    std::string aside = path + suffix;
    if (rename(path.c_str(), aside.c_str()) != 0) {
        m_error = path + " is damaged (line " + std::to_string(firstBad) +
                  ") and cannot be kept aside: " + std::strerror(errno);
        return Read::FAILED;
    }
    m_warning = path + " was damaged (" + std::to_string(bad) + " unreadable line(s), the first at line " +
                std::to_string(firstBad) + "); kept as " + aside + "; " + std::to_string(into.size()) +
                " entries read from it";
    if (!writeList(path, into, APPROVED_HEADING)) return Read::FAILED;
    return Read::OK;
}

void ApprovalStore::removeStaleTemporaries() const
{
    // Every writer holds the folder's lock from its temporary to the rename, and
    // so does the caller: a temporary seen now was left by a writer that died.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* base : {"phones.", "waiting."}) {
            const size_t n = std::strlen(base);
            // Only names with exactly six characters after the base fit, as mkostemp makes them:
            // "phones.aB3xZ9" does, while a ".damaged-" copy is longer and stays.
            if (name.size() != n + 6 || name.compare(0, n, base) != 0) continue;
            if (!std::all_of(name.begin() + static_cast<long>(n), name.end(),
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
                continue;
            std::error_code removeError;
            std::filesystem::remove(entry.path(), removeError);
        }
    }
}

// Writes the whole list to a temporary file and renames it over the old one, so a reader sees
// either the old list or the new one, never a part. On failure the temporary is removed and the
// old file stays.
bool ApprovalStore::writeList(const std::string& path, const std::vector<Client>& list, const std::string& heading)
{
    removeStaleTemporaries();
    std::string text = heading;
    for (const Client& c : list) text += clientLine(c);
    // The temporary lies beside its target because rename works only within one file system.
    std::string temp = path + ".XXXXXX";
    // A new file of our own in the folder (mkostemp creates with O_EXCL, mode 0600).
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        m_error = "cannot write in " + m_folder + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = fchmod(fd, 0600) == 0;
    while (ok && done < text.size()) {
        // write may take fewer bytes than it was given, so the loop goes on from what is done.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // Kept at once, because close and unlink may change errno before the message is made.
    int saved = errno;
    // close stands on the left of && so that it runs after an earlier failure too.
    ok = ::close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        m_error = "cannot write " + path + ": " + std::strerror(saved);
    }
    return ok;
}

// The result speaks for the approved list alone; trouble with the waiting list does not make it
// false.
bool ApprovalStore::load()
{
    m_error.clear();
    m_warning.clear();
    std::error_code ec;
    bool exists = std::filesystem::exists(approvedPath(), ec);
    Read r = Read::MISSING;
    if (exists) {
        // Setting a damaged file aside must not race a writer.
        if (!ensureFolder()) return m_readable = false;
        FolderLock lock(m_folder);
        r = readList(approvedPath(), m_approved, true);
        // Taken after readList, which may itself have replaced a damaged file, and still inside
        // the lock's scope.
        m_stamp = stampOf(approvedPath());
    } else {
        m_approved.clear();
        m_stamp = Stamp{};
    }
    m_readable = r != Read::FAILED;
    readList(waitingPath(), m_waiting, false);
    return m_readable;
}

// True means the file had changed and a reload was tried, not that it worked. A failed read
// records the new stamp as well, so the same unreadable file is not tried again on every call.
bool ApprovalStore::reloadIfChanged()
{
    if (stampOf(approvedPath()) == m_stamp) return false;
    std::vector<Client> before = m_approved;
    if (!load()) m_approved = before;  // an unreadable file takes nothing away from what we knew
    return true;
}

// change gets the list as just read from the file and returns whether it altered it. The result is
// true only when a new file was written; false with an empty m_error means there was nothing to
// change.
template <class Change> bool ApprovalStore::update(Change change)
{
    m_error.clear();
    if (!ensureFolder()) return false;
    FolderLock lock(m_folder);
    if (!lock.held()) {
        m_error = "cannot lock " + m_folder + "/.lock: " + std::strerror(errno);
        return false;
    }
    std::vector<Client> current;
    Read r = readList(approvedPath(), current, true);
    if (r == Read::FAILED) {
        m_readable = false;
        return false;  // never write over what could not be read
    }
    m_readable = true;
    if (!change(current)) {
        // Even without a write, memory takes over the fresh list, so changes made by another
        // process are picked up.
        m_approved = current;
        m_stamp = stampOf(approvedPath());
        return false;
    }
    // m_approved is set only after the write has worked, so memory does not run ahead of the file.
    if (!writeList(approvedPath(), current, APPROVED_HEADING)) return false;
    m_approved = std::move(current);
    // With the stamp of our own write recorded, reloadIfChanged does not take it for someone
    // else's.
    m_stamp = stampOf(approvedPath());
    return true;
}

// The pointer goes into m_approved, so it must not be used after a load or an update, which
// replace that list.
const Client* ApprovalStore::findApproved(const std::string& id) const
{
    auto it = std::find_if(m_approved.begin(), m_approved.end(), [&](const Client& c) { return c.id == id; });
    return it == m_approved.end() ? nullptr : &*it;
}

const Client* ApprovalStore::findApprovedKey(const std::string& key) const
{
    // Clients not paired by key have an empty key, so an empty search would match the first of
    // them.
    if (key.empty()) return nullptr;
    auto it = std::find_if(m_approved.begin(), m_approved.end(), [&](const Client& c) { return c.key == key; });
    return it == m_approved.end() ? nullptr : &*it;
}

const Client* ApprovalStore::findWaiting(const std::string& id) const
{
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == id; });
    return it == m_waiting.end() ? nullptr : &*it;
}

const Client* ApprovalStore::findWaitingNumber(int number) const
{
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.number == number; });
    // Unnumbered clients hold 0, so a search for 0 may find one; the test on number turns that
    // into null.
    return number > 0 && it != m_waiting.end() ? &*it : nullptr;
}

std::string ApprovalStore::tokenHash(const std::string& token)
{
    // FNV-1a, 64 bits: eight hex digits of it tell browsers apart and give away
    // at most 32 of the token's 128 random bits.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : token) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // Sixteen digits and the terminating null. The zero padding keeps the eight leading digits
    // present even for a small hash.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return std::string(text, 8);
}

// Returns a browser only when the prefix fits exactly one. An empty prefix would fit them all and
// is refused, and one longer than the eight digits of tokenHash fits none.
const Client* ApprovalStore::findBrowserByHash(const std::string& prefix) const
{
    const Client* found = nullptr;
    if (prefix.empty()) return nullptr;
    for (const Client& c : m_approved) {
        if (c.kind != KIND_BROWSER || tokenHash(c.id).compare(0, prefix.size(), prefix) != 0) continue;
        if (found) return nullptr;  // not one browser
        found = &c;
    }
    return found;
}

// Several clients may share an address; the one seen last is taken, and on a tie the earlier in
// the list.
const Client* ApprovalStore::findWaitingAt(uint32_t address) const
{
    const Client* best = nullptr;
    for (const Client& c : m_waiting)
        if (c.address == address && (!best || c.lastSeen > best->lastSeen)) best = &c;
    return best;
}

// The client is a copy, so it can be put in order here: clean name, kind filled in, number and
// status removed. An entry with the same id is replaced whole, not merged.
bool ApprovalStore::approve(Client client)
{
    if (!usableId(client.id)) {
        m_error = "not a usable id: " + client.id;
        return false;
    }
    if (client.kind.empty()) client.kind = KIND_PHONE;
    client.name = cleanName(client.name);
    client.number = 0;
    client.status.clear();  // an approved client has no question
    client.statusAt = 0;
    if (client.approved == 0) client.approved = time(nullptr);
    bool ok = update([&](std::vector<Client>& list) {
        auto same = std::find_if(list.begin(), list.end(), [&](const Client& c) { return c.id == client.id; });
        if (same == list.end()) list.push_back(client);
        else *same = client;
        return true;
    });
    return ok;
}

bool ApprovalStore::forget(const std::string& id)
{
    // Starts as true so that when update fails before reaching the change, its lock or read error
    // is reported and not "not approved".
    bool known = true;
    bool ok = update([&](std::vector<Client>& list) {
        auto same = std::find_if(list.begin(), list.end(), [&](const Client& c) { return c.id == id; });
        known = same != list.end();
        if (known) list.erase(same);
        return known;
    });
    if (!known && m_error.empty()) m_error = "not approved: " + id;
    return ok;
}

bool ApprovalStore::noteSeen(const std::string& id, uint32_t address, time_t now)
{
    const Client* c = findApproved(id);
    // A sighting of a client that is not approved is no error; there is just nothing to note.
    if (!c) return true;
    m_pendingSeen[id] = Seen{address, now};
    // A client's first sighting is written at once (once per client); the rest wait for the minute.
    if (c->lastSeen == 0) m_seenWrittenAt = 0;
    return flushSeen(now);
}

bool ApprovalStore::flushSeen(time_t now)
{
    // One write for every client seen since the last: a copied MAC text sent
    // from ever new addresses, or many phones searching, cost one write a minute.
    if (m_pendingSeen.empty() || (m_seenWrittenAt != 0 && now - m_seenWrittenAt < SEEN_WRITE_EVERY_S)) return true;
    m_seenWrittenAt = now;
    std::map<std::string, Seen> pending;
    // The swap empties m_pendingSeen, so sightings noted from now on belong to the next write.
    pending.swap(m_pendingSeen);
    return update([&](std::vector<Client>& list) {
        bool any = false;
        for (Client& c : list) {
            auto seen = pending.find(c.id);
            if (seen == pending.end()) continue;  // forgotten meanwhile, or not seen
            c.address = seen->second.address;
            c.lastSeen = seen->second.at;
            any = true;
        }
        // When none of the pending ids is still in the list, the file is left as it is.
        return any;
    });
}

bool ApprovalStore::addWaiting(Client client)
{
    if (!usableId(client.id)) return false;
    client.name = cleanName(client.name);
    auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == client.id; });
    if (same != m_waiting.end()) {
        // A client that asks again keeps the time of its first request and its number, so a number
        // the user has already read stays good for approve.
        if (client.approved == 0) client.approved = same->approved;
        client.number = same->number;
        m_waiting.erase(same);
    } else {
        client.number = ++m_lastNumber;
    }
    m_waiting.push_back(client);
    // Past the limit, the client seen longest ago goes, wherever it stands in the list.
    while (m_waiting.size() > MAX_WAITING) {
        auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(),
                                       [](const Client& a, const Client& b) { return a.lastSeen < b.lastSeen; });
        m_waiting.erase(oldest);
    }
    return writeWaiting();
}

bool ApprovalStore::writeWaiting()
{
    m_error.clear();
    if (!ensureFolder()) return false;
    FolderLock lock(m_folder);
    // The number line keeps numbers from being used twice: if client 7 is dropped and the service
    // restarts, m_lastNumber is still read as 7 and the next client gets 8.
    if (!writeList(waitingPath(), m_waiting, WAITING_HEADING + (NUMBERED_UP_TO + std::to_string(m_lastNumber)) + "\n"))
        return false;
    // The write took in every lastSeen held in memory, so no sighting is left to save.
    m_waitingSeenDirty = false;
    return true;
}

bool ApprovalStore::dropWaiting(const std::string& id)
{
    auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == id; });
    if (same == m_waiting.end()) return true;
    m_waiting.erase(same);
    return writeWaiting();
}

bool ApprovalStore::setWaitingStatus(const std::string& id, const std::string& status, time_t at)
{
    auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == id; });
    // An unknown status is ignored, because parseClient would refuse the line when the list is
    // read again.
    if (same == m_waiting.end() || !knownStatus(status)) return true;
    same->status = status;
    same->statusAt = at;
    return writeWaiting();
}

bool ApprovalStore::noteWaitingSeen(const std::string& id, uint32_t address, time_t now)
{
    auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == id; });
    // Seen from where it asked: a datagram naming it from elsewhere may be
    // forged, and must not move it to another address (approve ADDRESS).
    if (same == m_waiting.end() || same->address != address || now <= same->lastSeen) return true;
    same->lastSeen = now;
    m_waitingSeenDirty = true;
    return flushWaiting(now);
}

bool ApprovalStore::flushWaiting(time_t now)
{
    if (!m_waitingSeenDirty || now - m_waitingWrittenAt < SEEN_WRITE_EVERY_S) return true;
    // Set before the write, so a failing write is tried again only after the interval; until one
    // works, m_waitingSeenDirty stays true.
    m_waitingWrittenAt = now;
    return writeWaiting();
}

}  // namespace zimsvc
