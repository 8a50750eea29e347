/*
 * Builds network namespaces by running the ip tool as child processes, joins them with veth pairs
 * and runs programs or test code inside them. The constructor settles whether this works here: it
 * removes stale namespaces, then makes and deletes one probe, and a non-empty m_reason marks the
 * lab unusable. Commands that must finish go through run(), which leaves the reason for a failure
 * in m_error. addHost() and spawn() record what they made in m_hosts and m_children, and wait()
 * and stop() accept only pids found in the latter.
 */
#include "tests/support/NetLab.h"

#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace zimtest {

namespace {

// Signal 0 delivers nothing and only tests for the process. EPERM means it exists but may not be
// signalled, so it counts as alive.
bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

// Labs of one process side by side (a benchmark's parallel runs) get names of their own.
static std::string labPrefix()
{
    static std::atomic<int> made{0};
    // In process 4711 the first lab gets "zimlab-4711-" and the second "zimlab-4711-1-". With the
    // host number appended, their first hosts are "zimlab-4711-0" and "zimlab-4711-1-0".
    const int n = made++;
    return "zimlab-" + std::to_string(::getpid()) + "-" + (n > 0 ? std::to_string(n) + "-" : "");
}

NetLab::NetLab() : m_prefix(labPrefix())
{
    if (::geteuid() != 0) {
        m_reason = "network namespace tests need root";
        return;
    }
    if (!run({"ip", "-V"})) {
        m_reason = "network namespace tests need the ip tool (iproute2)";
        return;
    }
    // Leftovers of runs that were killed before they could clean up.
    std::error_code ec;
    // With the error code passed in, a missing /run/netns gives an empty loop instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("zimlab-", 0) != 0) continue;
        // atoi starts after the seven characters of "zimlab-" and stops at the next dash, so
        // "zimlab-4711-1-0" yields 4711. Names with this process's own pid are left alone, because
        // another lab here may be using them.
        const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + 7));
        if (owner > 0 && owner != ::getpid() && !processAlive(owner)) run({"ip", "netns", "del", name});
    }
    const std::string probe = addHost();
    if (probe.empty()) {
        m_reason = "cannot make network namespaces here: " + m_error;
        return;
    }
    run({"ip", "netns", "del", probe});
    // The probe is already deleted, so forgetting it lets the first real host take number 0 again.
    m_hosts.clear();
}

NetLab::~NetLab()
{
    for (pid_t pid : m_children) stop(pid);
    for (const std::string& h : m_hosts) run({"ip", "netns", "del", h});
}

bool NetLab::run(const std::vector<std::string>& argv)
{
    const pid_t pid = zimtest::spawn(argv, "/dev/null");
    if (pid < 0) {
        m_error = "cannot start " + argv[0];
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    zimtest::forget(pid);
    // Only a normal exit with code 0 is success; death by a signal counts as failure. The message
    // is the command itself, such as "ip netns add zimlab-4711-0 failed", since the tool's own
    // output went to /dev/null.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    m_error.clear();
    for (const std::string& a : argv) m_error += (m_error.empty() ? "" : " ") + a;
    m_error += " failed";
    return false;
}

std::string NetLab::addHost()
{
    const std::string name = m_prefix + std::to_string(m_hosts.size());
    if (!run({"ip", "netns", "add", name})) return std::string();
    // Recorded before the loopback comes up, so the namespace stays known for deletion even if
    // that step fails.
    m_hosts.push_back(name);
    if (!ip(name, {"link", "set", "lo", "up"})) return std::string();
    return name;
}

bool NetLab::ip(const std::string& host, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"ip", "-n", host};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

bool NetLab::exec(const std::string& host, const std::vector<std::string>& argv)
{
    std::vector<std::string> full{"ip", "netns", "exec", host};
    full.insert(full.end(), argv.begin(), argv.end());
    return run(full);
}

bool NetLab::link(const std::string& hostA, const std::string& addressA, const std::string& hostB,
                  const std::string& addressB)
{
    // Made inside hostA with its peer end created straight in hostB: the
    // machine's own namespace never holds either end.
    const std::string a = "veth" + std::to_string(m_links) + "a";
    const std::string b = "veth" + std::to_string(m_links) + "b";
    // Counted even when the commands below fail, so a half-made pair never has its names reused.
    ++m_links;
    return ip(hostA, {"link", "add", a, "type", "veth", "peer", "name", b, "netns", hostB}) &&
           ip(hostA, {"addr", "add", addressA, "brd", "+", "dev", a}) &&
           ip(hostB, {"addr", "add", addressB, "brd", "+", "dev", b}) && ip(hostA, {"link", "set", a, "up"}) &&
           ip(hostB, {"link", "set", b, "up"});
}

pid_t NetLab::spawn(const std::string& host, const std::vector<std::string>& argv, const std::string& logPath)
{
    std::vector<std::string> full{"ip", "netns", "exec", host};
    full.insert(full.end(), argv.begin(), argv.end());
    const pid_t pid = zimtest::spawn(full, logPath);
    if (pid > 0) m_children.push_back(pid);
    return pid;
}

int NetLab::wait(pid_t pid, int limitSeconds)
{
    auto it = std::find(m_children.begin(), m_children.end(), pid);
    if (it == m_children.end()) return -1;
    // Dropped from the list before waiting: once reaped, the number may belong to an unrelated
    // process.
    m_children.erase(it);
    return zimtest::waitFor(pid, limitSeconds);
}

int NetLab::stop(pid_t pid, bool crash)
{
    auto it = std::find(m_children.begin(), m_children.end(), pid);
    if (it == m_children.end()) return -1;
    m_children.erase(it);
    int status = 0;
    ::kill(pid, crash ? SIGKILL : SIGTERM);
    // 100 polls 20 ms apart give the process about two seconds to end before SIGKILL and a
    // blocking wait.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            zimtest::forget(pid);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    zimtest::forget(pid);
    return status;
}

namespace {
thread_local bool g_insideHost = false;
}  // namespace

bool NetLab::insideHost() { return g_insideHost; }

bool NetLab::runIn(const std::string& host, const std::function<void()>& fn)
{
    const int fd = ::open(("/run/netns/" + host).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = "no namespace " + host;
        return false;
    }
    bool entered = false;
    // setns moves only the calling thread, so a short-lived thread enters the namespace and the
    // caller stays in its own. fn must not throw, as an exception leaving a thread's function ends
    // the program.
    std::thread t([&] {
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        g_insideHost = entered;
        if (entered) fn();
    });
    t.join();
    ::close(fd);
    if (!entered) m_error = "cannot enter " + host + ": " + std::strerror(errno);
    return entered;
}

}  // namespace zimtest
