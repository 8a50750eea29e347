/*
 * Joins two lab hosts by a link, runs the service on one and the remote on the other, and works
 * out from their logs how long title changes took. The constructor builds the link and leaves a
 * failure in m_error, so ok() has to be checked before anything is started. startRemote removes
 * traces of the last run and notes the tap count and start time, which readResult needs later;
 * runRemote chains the two with a wait between.
 */
#include "tests/support/LossyLan.h"
#include "tests/support/HeadlessService.h"

#include "tests/support/HeadlessRemote.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/support/ChildProcess.h"
#include "tests/support/SkinPlaces.h"

namespace fs = std::filesystem;

namespace zimtest {

long long monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LossyLan::LossyLan(NetLab& lab, const fs::path& dir, int subnet, int delayMs, int jitterMs) : m_lab(lab), m_dir(dir)
{
    m_phone = lab.addHost();
    m_pc = lab.addHost();
    const std::string net = "10." + std::to_string(subnet) + ".0.";
    if (m_phone.empty() || m_pc.empty()) m_error = lab.lastError();
    else if (delayMs > 0) delayedLink(net, delayMs, jitterMs);
    else if (!lab.link(m_phone, net + "2/24", m_pc, net + "1/24")) m_error = lab.lastError();
}

LossyLan::~LossyLan()
{
    // Only the daemons this link started, by the pids they wrote.
    for (const fs::path& file : m_pidFiles) {
        // A file without a number gives 0, and kill with 0 would signal the test's own process
        // group, hence the check for a pid above 1.
        const pid_t pid = static_cast<pid_t>(std::atol(readFile(file).c_str()));
        if (pid > 1) ::kill(pid, SIGTERM);
    }
}

bool LossyLan::daemon(const std::string& host, const std::vector<std::string>& argv, const std::string& name)
{
    const fs::path pidFile = m_dir / (name + ".pid");
    std::vector<std::string> full = argv;
    full.insert(full.end(), {"--daemon", "--pidfile", pidFile.string()});
    const bool started = host.empty() ? m_lab.exec(m_phone, full) : m_lab.exec(host, full);
    // The pid file may appear only after exec returns, so this polls for it up to 100 times 10 ms,
    // about a second.
    for (int i = 0; i < 100 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Kept even when exec reported a failure, so the destructor still stops a daemon that got as
    // far as writing its pid.
    if (fs::exists(pidFile)) m_pidFiles.push_back(pidFile);
    if (!started || !fs::exists(pidFile)) m_error = "cannot start " + argv[0] + ": " + m_lab.lastError();
    return m_error.empty();
}

bool LossyLan::delayedLink(const std::string& net, int delayMs, int jitterMs)
{
    const std::string phoneSwitch = (m_dir / "switch-phone").string(), pcSwitch = (m_dir / "switch-pc").string();
    // Each switch's tap lives in its host's namespace; the wirefilter joins the switches.
    if (!daemon(m_phone, {"vde_switch", "-t", "zimtap", "-s", phoneSwitch}, "switch-phone") ||
        !daemon(m_pc, {"vde_switch", "-t", "zimtap", "-s", pcSwitch}, "switch-pc"))
        return false;
    // A delay of 20 with jitter 5 becomes "20+5"; without jitter it is plain "20".
    const std::string delay = std::to_string(delayMs) + (jitterMs > 0 ? "+" + std::to_string(jitterMs) : "");
    if (!daemon(m_phone, {"wirefilter", "-v", phoneSwitch + ":" + pcSwitch, "-d", delay}, "wirefilter")) return false;
    for (const auto& [host, address] : {std::pair{m_phone, net + "2/24"}, std::pair{m_pc, net + "1/24"}}) {
        if (!m_lab.ip(host, {"addr", "add", address, "brd", "+", "dev", "zimtap"}) ||
            !m_lab.ip(host, {"link", "set", "zimtap", "up"})) {
            m_error = m_lab.lastError();
            return false;
        }
    }
    return true;
}

bool LossyLan::nft(const std::string& host, const std::string& rules)
{
    const fs::path file = m_dir / ("nft-" + host + ".txt");
    // The temporary stream closes at the end of this statement, so the file is complete before nft
    // reads it.
    std::ofstream(file) << rules;
    if (m_lab.exec(host, {"nft", "-f", file.string()})) return true;
    m_error = m_lab.lastError();
    return false;
}

// Naming the table before deleting it keeps the delete from failing on the first call, when no
// such table exists yet. The random number runs from 0 to 99, so 30 drops the draws 0 to 29, 0
// drops none and 100 drops all.
bool LossyLan::setLoss(int percent)
{
    // A table of our own, flushed and refilled: the namespaces hold nothing else.
    const std::string rules =
        "table inet zimloss\ndelete table inet zimloss\n"
        "table inet zimloss {\n"
        "  chain in { type filter hook input priority 0; policy accept;\n"
        "    meta l4proto udp numgen random mod 100 < " +
        std::to_string(percent) + " drop\n  }\n}\n";
    return nft(m_phone, rules) && nft(m_pc, rules);
}

bool LossyLan::silencePc()
{
    // This table is separate from zimloss, so a later setLoss does not lift the silence.
    return nft(m_pc,
               "table inet zimsilent {\n"
               "  chain in { type filter hook input priority -10; policy drop; }\n"
               "  chain out { type filter hook output priority -10; policy drop; }\n}\n");
}

pid_t LossyLan::startService(const std::string& log)
{
    return m_lab.spawn(m_pc, HeadlessService{.log = true, .approveAll = true}.args(), (m_dir / log).string());
}

pid_t LossyLan::startRemote(double runFor, const std::vector<int>& nextTapsMs)
{
    const SkinPlace next = placeOf("button", "next");
    std::string script;
    for (int at : nextTapsMs)
        script += std::to_string(at) + " tap " + std::to_string(next.x) + ' ' + std::to_string(next.y) + "\n";
    std::ofstream(m_dir / "script.txt") << script;
    m_taps = static_cast<int>(nextTapsMs.size());
    fs::remove_all(m_dir / "home");
    std::vector<std::string> args = headlessRemoteArgs(m_dir, runFor);
    args.insert(args.end(), {"--input-script", (m_dir / "script.txt").string()});
    // Without this, a run that ends before its dump would leave the last run's screen to be read
    // as its own.
    fs::remove(m_dir / "screen.json");
    // Taken before the spawn, so sessionOpenMs includes the time the program needs to start.
    m_startedAt = monotonicMs();
    return m_lab.spawn(m_phone, args, (m_dir / "remote.log").string());
}

std::string LossyLan::remoteLog() const { return readFile(m_dir / "remote.log"); }

std::vector<long long> LossyLan::ticks(const std::string& what) const { return connectionTicks(remoteLog(), what); }

namespace {

// The dump's text field of one object line.
std::string textField(const std::string& line)
{
    const std::string key = "\"text\": \"";
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size();
    std::string out;
    for (size_t i = from; i < line.size() && line[i] != '"'; ++i) {
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // text.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        out += line[i];
    }
    return out;
}

}  // namespace

LossyRunResult LossyLan::readResult(const std::string& serviceLog) const
{
    LossyRunResult r;
    r.tapsSent = m_taps;
    const auto opened = ticks("session open");
    // Only the first opening counts; later reconnections do not change it.
    if (!opened.empty()) r.sessionOpenMs = opened[0] - m_startedAt;
    std::istringstream in(readFile(m_dir / serviceLog));
    const std::string titleSent = "\"media.title ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("recv command", 0) == 0 && line.find("\"media.next") != std::string::npos) ++r.tapsReached;
        const size_t t = line.find(titleSent);
        if (line.rfind("send command", 0) == 0 && t != std::string::npos) {
            // For "media.title Blue\0" in its quotes, 13 characters precede the title and the cut
            // leaves Blue\0, whose last two characters go below. Each later title overwrites this
            // one, so the last one sent remains.
            const size_t end = line.rfind('"');
            r.serviceTitle = end > t ? line.substr(t + titleSent.size(), end - t - titleSent.size()) : std::string();
            // The log shows the datagram's terminator as \0.
            if (r.serviceTitle.size() >= 2 && r.serviceTitle.compare(r.serviceTitle.size() - 2, 2, "\\0") == 0)
                r.serviceTitle.resize(r.serviceTitle.size() - 2);
        }
    }
    r.remoteTitle = textField(dumpLine(readFile(m_dir / "screen.json"), 101));

    // The titles the service changed to, each after a "media.next" it got.
    std::vector<std::string> changes;
    {
        std::istringstream again(readFile(m_dir / serviceLog));
        // Only the first title after a "media.next" is a change: titles sent before any tap and
        // repeats are passed over, and two taps with no title between them count once.
        bool afterNext = false;
        for (std::string line; std::getline(again, line);) {
            if (line.rfind("recv command", 0) == 0 && line.find("\"media.next") != std::string::npos) afterNext = true;
            const size_t t = line.find(titleSent);
            if (afterNext && line.rfind("send command", 0) == 0 && t != std::string::npos) {
                std::string title = line.substr(t + titleSent.size());
                title = title.substr(0, title.find("\\0\""));
                changes.push_back(title);
                afterNext = false;
            }
        }
    }
    // The remote's taps and received titles, on its clock.
    std::vector<long long> tapsAt;
    std::vector<std::pair<long long, std::string>> titlesAt;
    // Ends up as the latest tick on a "[net]" line, which stands in for the remote's exit.
    long long lastMs = m_startedAt;
    std::istringstream remote(remoteLog());
    for (std::string line; std::getline(remote, line);) {
        if (line.rfind("[net] ", 0) != 0) continue;
        const long long at = std::atoll(line.c_str() + 6);
        lastMs = std::max(lastMs, at);
        if (line.find(" send ") != std::string::npos && line.find("media.next") != std::string::npos)
            tapsAt.push_back(at);
        const size_t t = line.find(" bytes: media.title ");
        if (line.find(" recv ") != std::string::npos && t != std::string::npos) {
            // 20 is the length of " bytes: media.title ", spaces included.
            std::string title = line.substr(t + 20);
            titlesAt.emplace_back(at, title.substr(0, title.find("\\x00")));
        }
    }
    // Pairs each change with the first arrival of the same text, then with the last tap not later
    // than that. With taps at 1000 and 3000 and the title in at 3400, the wait is 400. If it never
    // came and the log ends at 9000, the wait is 6000.
    for (const std::string& title : changes) {
        long long arrived = -1;
        for (const auto& [at, text] : titlesAt)
            if (text == title) {
                arrived = at;
                break;
            }
        const long long until = arrived >= 0 ? arrived : lastMs;
        long long tap = -1;
        for (long long at : tapsAt)
            if (at <= until) tap = at;
        if (tap < 0) continue;
        // worstTitleMs starts at -1, so even a wait of 0 is recorded; on a tie the earlier change
        // stays.
        if (until - tap > r.worstTitleMs) {
            r.worstTitleMs = until - tap;
            r.worstTitleAtExit = arrived < 0;
        }
    }
    // Two empty titles would compare equal, so an empty service title never counts as right.
    r.titleRight = !r.serviceTitle.empty() && r.remoteTitle == r.serviceTitle;
    return r;
}

LossyRunResult LossyLan::runRemote(double runFor, const std::vector<int>& nextTapsMs, const std::string& serviceLog)
{
    const pid_t remote = startRemote(runFor, nextTapsMs);
    // The wait allows 30 beyond the whole seconds of the run: 12.5 gives 42. If the spawn failed,
    // the result is still read from whatever the logs hold.
    if (remote > 0) m_lab.wait(remote, static_cast<int>(runFor) + 30);
    return readResult(serviceLog);
}

}  // namespace zimtest
