#pragma once
// Throwaway network namespaces for tests that need real interfaces: real
// broadcasts, several networks, processes on separate hosts. Each namespace
// has only its loopback and the veth links made here, with private 10.x
// addresses, so nothing reaches the machine's own interfaces. Names carry the
// process id, so parallel runs never collide; the destructor stops what it
// started and deletes every namespace (and with them their links).
//
// Needs root and `ip`. Otherwise usable() is false and skipReason() says why:
//   NetLab lab; if (!lab.usable()) GTEST_SKIP() << lab.skipReason();

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zimtest {

class NetLab {
public:
    NetLab();
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    bool usable() const { return m_reason.empty(); }
    const std::string& skipReason() const { return m_reason; }

    // A new namespace with its loopback up; its name, or empty on failure.
    std::string addHost();
    // A veth pair between two namespaces, each end with its address
    // ("10.1.2.3/24"), both up. False (with the reason in lastError()) on failure.
    bool link(const std::string& hostA, const std::string& addressA, const std::string& hostB,
              const std::string& addressB);
    // `ip ARGS` inside host; false (reason in lastError()) when it fails.
    bool ip(const std::string& host, const std::vector<std::string>& args);
    // Runs argv inside host and waits for it; false (reason in lastError())
    // when it fails. For short tools such as nft.
    bool exec(const std::string& host, const std::vector<std::string>& argv);

    // Starts argv inside host with stdout and stderr into logPath; the pid, or
    // -1. Killed by the destructor if still running.
    pid_t spawn(const std::string& host, const std::vector<std::string>& argv, const std::string& logPath);
    // Waits for a child of spawn for at most limitSeconds (then kills it) and
    // forgets it, so the destructor never signals a pid that was reaped.
    int wait(pid_t pid, int limitSeconds);
    // SIGTERM then, after a grace period, SIGKILL (at once with crash: a
    // process that dies without a word); returns the wait status.
    int stop(pid_t pid, bool crash = false);
    // Runs fn on a thread that entered host's namespace, and waits for it:
    // sockets fn creates live in that namespace.
    bool runIn(const std::string& host, const std::function<void()>& fn);
    // Whether the calling thread is one runIn entered into a lab host: what
    // it sends cannot leave the lab.
    static bool insideHost();

    const std::string& lastError() const { return m_error; }

private:
    bool run(const std::vector<std::string>& argv);

    std::string m_prefix;
    std::string m_reason;
    std::string m_error;
    std::vector<std::string> m_hosts;
    std::vector<pid_t> m_children;
    int m_links = 0;
};

}  // namespace zimtest
