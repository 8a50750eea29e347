#include "service/approval/ApprovalStore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zimsvc {

namespace {

const char* const APPROVED_HEADING =
    "# Clients allowed to control the media player (zim-media-service approve / forget).\n"
    "# kind\tid\tname\taddress\tapproved\tlast seen\n";
const char* const WAITING_HEADING =
    "# Clients that asked and are not approved yet (written by the running service).\n"
    "# kind\tid\tname\taddress\tfirst asked\tlast seen\n";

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
    if (!end || *end) return false;
    out = timegm(&parts);
    return out != static_cast<time_t>(-1);
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) out.push_back(field);
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

bool parseClient(const std::string& line, Client& c)
{
    std::vector<std::string> f = splitTabs(line);
    // A seventh field: the phone's public key (paired by key).
    if (f.size() != 6 && f.size() != 7) return false;
    if (f.size() == 7 && !ApprovalStore::usableId(f[6])) return false;
    c.key = f.size() == 7 ? f[6] : std::string();
    if (f[0] != ApprovalStore::KIND_PHONE && f[0] != ApprovalStore::KIND_BROWSER) return false;
    if (!ApprovalStore::usableId(f[1]) || ApprovalStore::cleanName(f[2]) != f[2]) return false;
    c.kind = f[0];
    c.id = f[1];
    c.name = f[2];
    if (f[3] == "-") c.address = 0;
    else if (std::optional<uint32_t> a = parseIp(f[3])) c.address = *a;
    else return false;
    return parseTime(f[4], c.approved) && parseTime(f[5], c.lastSeen);
}

std::string clientLine(const Client& c)
{
    return c.kind + "\t" + c.id + "\t" + ApprovalStore::cleanName(c.name) + "\t" +
           (c.address ? ipText(c.address) : "-") + "\t" + timeText(c.approved) + "\t" + timeText(c.lastSeen) +
           (c.key.empty() ? "" : "\t" + c.key) + "\n";
}

// An exclusive lock on the folder's lock file for as long as it lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        m_fd = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace

std::string ipText(uint32_t address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::optional<uint32_t> parseIp(const std::string& text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

ApprovalStore::ApprovalStore(std::string folder) : m_folder(folder.empty() ? defaultFolder() : std::move(folder)) {}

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

bool ApprovalStore::usableId(const std::string& id)
{
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::string ApprovalStore::cleanName(const std::string& name)
{
    std::string out = name.substr(0, 64);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = ' ';
    return out;
}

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
        token += HEX[b >> 4];
        token += HEX[b & 15];
    }
    return token;
}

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
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = "cannot make " + m_folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

ApprovalStore::Read ApprovalStore::readList(const std::string& path, std::vector<Client>& into, bool keepAside)
{
    into.clear();
    struct stat st {};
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
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        Client c;
        if (parseClient(line, c)) {
            auto same = std::find_if(into.begin(), into.end(), [&](const Client& o) { return o.id == c.id; });
            if (same == into.end()) into.push_back(c);
            else *same = c;
        } else if (++bad == 1) {
            firstBad = number;
        }
    }
    if (in.bad()) {
        m_error = "cannot read " + path + ": " + std::strerror(errno);
        return Read::FAILED;
    }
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

bool ApprovalStore::writeList(const std::string& path, const std::vector<Client>& list, const char* heading)
{
    std::string text = heading;
    for (const Client& c : list) text += clientLine(c);
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        m_error = "cannot write in " + m_folder + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = fchmod(fd, 0600) == 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    int saved = errno;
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
        m_stamp = stampOf(approvedPath());
    } else {
        m_approved.clear();
        m_stamp = Stamp{};
    }
    m_readable = r != Read::FAILED;
    readList(waitingPath(), m_waiting, false);
    return m_readable;
}

bool ApprovalStore::reloadIfChanged()
{
    if (stampOf(approvedPath()) == m_stamp) return false;
    std::vector<Client> before = m_approved;
    if (!load()) m_approved = before;  // an unreadable file takes nothing away from what we knew
    return true;
}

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
        m_approved = current;
        m_stamp = stampOf(approvedPath());
        return false;
    }
    if (!writeList(approvedPath(), current, APPROVED_HEADING)) return false;
    m_approved = std::move(current);
    m_stamp = stampOf(approvedPath());
    return true;
}

const Client* ApprovalStore::findApproved(const std::string& id) const
{
    auto it = std::find_if(m_approved.begin(), m_approved.end(), [&](const Client& c) { return c.id == id; });
    return it == m_approved.end() ? nullptr : &*it;
}

const Client* ApprovalStore::findApprovedKey(const std::string& key) const
{
    if (key.empty()) return nullptr;
    auto it = std::find_if(m_approved.begin(), m_approved.end(), [&](const Client& c) { return c.key == key; });
    return it == m_approved.end() ? nullptr : &*it;
}

const Client* ApprovalStore::findWaiting(const std::string& id) const
{
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == id; });
    return it == m_waiting.end() ? nullptr : &*it;
}

const Client* ApprovalStore::findWaitingAt(uint32_t address) const
{
    const Client* best = nullptr;
    for (const Client& c : m_waiting)
        if (c.address == address && (!best || c.lastSeen > best->lastSeen)) best = &c;
    return best;
}

bool ApprovalStore::approve(Client client)
{
    if (!usableId(client.id)) {
        m_error = "not a usable id: " + client.id;
        return false;
    }
    if (client.kind.empty()) client.kind = KIND_PHONE;
    client.name = cleanName(client.name);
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
    // Also a change of address waits: a copied MAC text sent from ever new
    // addresses must not turn into a disk write per datagram.
    if (!c || now - c->lastSeen < SEEN_WRITE_EVERY_S) return true;
    return update([&](std::vector<Client>& list) {
        auto same = std::find_if(list.begin(), list.end(), [&](const Client& o) { return o.id == id; });
        if (same == list.end()) return false;  // forgotten meanwhile
        same->address = address;
        same->lastSeen = now;
        return true;
    });
}

bool ApprovalStore::addWaiting(Client client)
{
    if (!usableId(client.id)) return false;
    client.name = cleanName(client.name);
    auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == client.id; });
    if (same != m_waiting.end()) {
        if (client.approved == 0) client.approved = same->approved;
        m_waiting.erase(same);
    }
    m_waiting.push_back(client);
    while (m_waiting.size() > MAX_WAITING) {
        auto oldest = std::min_element(m_waiting.begin(), m_waiting.end(),
                                       [](const Client& a, const Client& b) { return a.lastSeen < b.lastSeen; });
        m_waiting.erase(oldest);
    }
    m_error.clear();
    return ensureFolder() && writeList(waitingPath(), m_waiting, WAITING_HEADING);
}

bool ApprovalStore::dropWaiting(const std::string& id)
{
    auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Client& c) { return c.id == id; });
    if (same == m_waiting.end()) return true;
    m_waiting.erase(same);
    m_error.clear();
    return ensureFolder() && writeList(waitingPath(), m_waiting, WAITING_HEADING);
}

}  // namespace zimsvc
