#pragma once
// The real remote against the real service on a two-host LAN of throwaway
// namespaces (see NetLab), the link made lossy in both directions: each host
// drops that share of the UDP datagrams it receives (nftables). One run
// starts the service, runs the remote headless with taps on "next", and reads
// what happened from both logs and the remote's screen dump. Shared by the
// lossy LAN test and the lossy LAN benchmark.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/NetLab.h"

namespace zimtest {

struct LossyRunResult {
    long long sessionOpenMs = -1;  // from the remote's start; -1: never
    int tapsSent = 0;
    int tapsReached = 0;      // "media.next" the service received
    bool titleRight = false;  // the remote shows the service's title at exit
    // The longest a title change waited to reach the remote: from the
    // remote's tap that caused it to the title's arrival; a change still not
    // there at exit counts from its tap to the exit. -1: no change.
    long long worstTitleMs = -1;
    bool worstTitleAtExit = false;  // that worst one had not arrived by the exit
    std::string remoteTitle, serviceTitle;
};

class LossyLan {
public:
    // Two hosts joined on 10.<subnet>.0.0/24 (phone .2, PC .1): by a veth
    // pair, or, with a delay, through two vde switches and a wirefilter that
    // holds every frame delayMs +- jitterMs each way.
    LossyLan(NetLab& lab, const std::filesystem::path& dir, int subnet, int delayMs = 0, int jitterMs = 0);
    ~LossyLan();
    LossyLan(const LossyLan&) = delete;
    LossyLan& operator=(const LossyLan&) = delete;
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& phone() const { return m_phone; }
    const std::string& pc() const { return m_pc; }

    // Both hosts drop this share (0..100) of the UDP datagrams they receive;
    // a new call replaces the last.
    bool setLoss(int percent);
    // The PC drops everything in and out, as a PC that sleeps: no ICMP.
    bool silencePc();

    pid_t startService(const std::string& log);
    // The remote for runFor seconds, tapping "next" at each time (ms from its
    // start); the service must run. The service's log is read from serviceLog.
    LossyRunResult runRemote(double runFor, const std::vector<int>& nextTapsMs, const std::string& serviceLog);
    std::string remoteLog() const;
    // Device ticks (monotonic ms) of the remote's "connection: <what>" lines.
    std::vector<long long> ticks(const std::string& what) const;
    // The monotonic ms at which the last remote was started.
    long long remoteStartedAt() const { return m_startedAt; }
    // Starts the remote without waiting; runRemote's parts for tests that act meanwhile.
    pid_t startRemote(double runFor, const std::vector<int>& nextTapsMs);
    LossyRunResult readResult(const std::string& serviceLog) const;

private:
    bool nft(const std::string& host, const std::string& rules);
    bool delayedLink(const std::string& net, int delayMs, int jitterMs);
    bool daemon(const std::string& host, const std::vector<std::string>& argv, const std::string& name);

    NetLab& m_lab;
    std::filesystem::path m_dir;
    std::string m_phone, m_pc, m_error;
    long long m_startedAt = 0;
    int m_taps = 0;
    std::vector<std::filesystem::path> m_pidFiles;  // the vde daemons this link started
};

// Monotonic milliseconds, the clock the remote's device ticks run on.
long long monotonicMs();

}  // namespace zimtest
