#include "tests/support/LossyLan.h"

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/SkinPlaces.h"

namespace fs = std::filesystem;

namespace zimtest {

long long monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LossyLan::LossyLan(NetLab& lab, const fs::path& dir, int subnet) : m_lab(lab), m_dir(dir)
{
    m_phone = lab.addHost();
    m_pc = lab.addHost();
    const std::string net = "10." + std::to_string(subnet) + ".0.";
    if (m_phone.empty() || m_pc.empty() || !lab.link(m_phone, net + "2/24", m_pc, net + "1/24"))
        m_error = lab.lastError();
}

bool LossyLan::nft(const std::string& host, const std::string& rules)
{
    const fs::path file = m_dir / ("nft-" + host + ".txt");
    std::ofstream(file) << rules;
    if (m_lab.exec(host, {"nft", "-f", file.string()})) return true;
    m_error = m_lab.lastError();
    return false;
}

bool LossyLan::setLoss(int percent)
{
    // A table of our own, flushed and refilled: the namespaces hold nothing else.
    const std::string rules = "table inet zimloss\ndelete table inet zimloss\n"
                              "table inet zimloss {\n"
                              "  chain in { type filter hook input priority 0; policy accept;\n"
                              "    meta l4proto udp numgen random mod 100 < " +
                              std::to_string(percent) + " drop\n  }\n}\n";
    return nft(m_phone, rules) && nft(m_pc, rules);
}

bool LossyLan::silencePc()
{
    return nft(m_pc, "table inet zimsilent {\n"
                     "  chain in { type filter hook input priority -10; policy drop; }\n"
                     "  chain out { type filter hook output priority -10; policy drop; }\n}\n");
}

pid_t LossyLan::startService(const std::string& log)
{
    const fs::path bin(ZIM_BINARY_DIR);
    return m_lab.spawn(m_pc, {(bin / "zim-media-service").string(), "--player", "simulated", "--log"},
                       (m_dir / log).string());
}

pid_t LossyLan::startRemote(double runFor, const std::vector<int>& nextTapsMs)
{
    const fs::path bin(ZIM_BINARY_DIR);
    const SkinPlace next = placeOf("button", "next");
    std::string script;
    for (int at : nextTapsMs)
        script += std::to_string(at) + " tap " + std::to_string(next.x) + ' ' + std::to_string(next.y) + "\n";
    std::ofstream(m_dir / "script.txt") << script;
    m_taps = static_cast<int>(nextTapsMs.size());
    fs::remove_all(m_dir / "home");
    std::vector<std::string> args{(bin / "zimcontrol").string(),
                                  "--headless",
                                  "--res",
                                  (fs::path(ZIM_SOURCE_DIR) / "res").string(),
                                  "--home",
                                  (m_dir / "home").string(),
                                  "--run-for",
                                  std::to_string(runFor),
                                  "--answer",
                                  "no",
                                  "--log-datagrams",
                                  "--dump-screen",
                                  (m_dir / "screen.json").string(),
                                  "--input-script",
                                  (m_dir / "script.txt").string()};
    fs::remove(m_dir / "screen.json");
    m_startedAt = monotonicMs();
    return m_lab.spawn(m_phone, args, (m_dir / "remote.log").string());
}

std::string LossyLan::remoteLog() const { return readFile(m_dir / "remote.log"); }

std::vector<long long> LossyLan::ticks(const std::string& what) const
{
    std::vector<long long> out;
    const std::regex re("connection: " + what + ".*\\(tick (-?[0-9]+)\\)");
    const std::string log = remoteLog();
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoll((*it)[1]));
    return out;
}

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
    if (!opened.empty()) r.sessionOpenMs = opened[0] - m_startedAt;
    std::istringstream in(readFile(m_dir / serviceLog));
    const std::string titleSent = "\"media.title ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("recv command", 0) == 0 && line.find("\"media.next") != std::string::npos) ++r.tapsReached;
        const size_t t = line.find(titleSent);
        if (line.rfind("send command", 0) == 0 && t != std::string::npos) {
            const size_t end = line.rfind('"');
            r.serviceTitle = end > t ? line.substr(t + titleSent.size(), end - t - titleSent.size()) : std::string();
            // The log shows the datagram's terminator as \0.
            if (r.serviceTitle.size() >= 2 && r.serviceTitle.compare(r.serviceTitle.size() - 2, 2, "\\0") == 0)
                r.serviceTitle.resize(r.serviceTitle.size() - 2);
        }
    }
    r.remoteTitle = textField(dumpLine(readFile(m_dir / "screen.json"), 101));
    r.titleRight = !r.serviceTitle.empty() && r.remoteTitle == r.serviceTitle;
    return r;
}

LossyRunResult LossyLan::runRemote(double runFor, const std::vector<int>& nextTapsMs, const std::string& serviceLog)
{
    const pid_t remote = startRemote(runFor, nextTapsMs);
    if (remote > 0) m_lab.wait(remote, static_cast<int>(runFor) + 30);
    return readResult(serviceLog);
}

}  // namespace zimtest
