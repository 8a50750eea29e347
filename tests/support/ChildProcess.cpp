#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace zimtest {

namespace {

// Children still running, each the leader of its own group; read by a signal
// handler, so a fixed table of atomics rather than a container.
std::array<std::atomic<pid_t>, 128> g_children{};

// Still a child of ours (running or not yet reaped), so its number cannot have
// gone to another process: one reaped by a plain waitpid is not.
bool ours(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

void remember(pid_t pid)
{
    for (int round = 0; round < 2; ++round) {
        for (std::atomic<pid_t>& slot : g_children) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, pid)) return;
        }
        // Full: drop the ones their owners reaped themselves.
        for (std::atomic<pid_t>& slot : g_children) {
            pid_t old = slot.load();
            if (old > 0 && !ours(old)) slot.compare_exchange_strong(old, 0);
        }
    }
}

void killAll()
{
    for (std::atomic<pid_t>& slot : g_children) {
        const pid_t pid = slot.exchange(0);
        if (pid > 0 && ours(pid)) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);  // in case it left its group
        }
    }
}

const std::array<int, 8> FATAL_SIGNALS = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, FATAL_SIGNALS.size()> g_previous{};

void onFatal(int sig)
{
    killAll();
    // The handler that was there before (the default, or a sanitizer's) gets
    // the signal once this one returns: a fault recurs, a sent signal is raised
    // again and delivered when it is unblocked.
    for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
        if (FATAL_SIGNALS[i] == sig) sigaction(sig, &g_previous[i], nullptr);
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) raise(sig);
}

void guardOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
            struct sigaction action {};
            action.sa_handler = onFatal;
            sigemptyset(&action.sa_mask);
            sigaction(FATAL_SIGNALS[i], &action, &g_previous[i]);
        }
        // A test that returned without stopping its child: gone with the program.
        std::atexit(killAll);
    });
}

// The program's path as execve needs it: argv[0] itself when it names a
// folder, else its first executable match on PATH (resolved before fork, which
// leaves the child only async-signal-safe calls).
std::string resolve(const std::string& program)
{
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

}  // namespace

pid_t forkChild()
{
    guardOnce();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone between fork and prctl.
        if (::getppid() != parent) ::_exit(127);
        return 0;
    }
    if (pid > 0) {
        ::setpgid(pid, pid);  // both sides, so no kill finds it still in ours
        remember(pid);
    }
    return pid;
}

void forget(pid_t pid)
{
    for (std::atomic<pid_t>& slot : g_children) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& log, const std::vector<std::string>& env)
{
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The given entries replace same-named ones of ours.
    std::vector<std::string> merged(env);
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        size_t nameLength = eq ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || mine.compare(0, nameLength, *e, nameLength) == 0;
        if (!replaced) merged.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (const std::string& e : merged) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string program = resolve(args[0]);

    // The child reports a failed exec through a close-on-exec pipe: end of
    // file means the program started.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t pid = forkChild();
    if (pid == 0) {
        ::close(report[0]);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (n > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        forget(pid);
        return -1;
    }
    return pid;
}

int waitFor(pid_t pid, int limitSeconds)
{
    if (pid <= 0) return -1;  // never kill(-1, ...)
    int status = 0;
    for (int i = 0; i < limitSeconds * 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            forget(pid);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    forget(pid);
    return -1;
}

int stop(pid_t pid, int limitSeconds)
{
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    return waitFor(pid, limitSeconds);
}

std::string readFile(const std::filesystem::path& p)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace zimtest
