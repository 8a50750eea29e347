/*
 * Runs a dbus-daemon as a child process and learns its address from what it prints. start() does
 * the whole launch and serves both the constructor and a restart after kill(); a filled m_address
 * marks success and m_why explains a failure. The configuration and the listen address outlast
 * kill(), so a restarted bus is set up like the first.
 */
#include "tests/support/PrivateBus.h"

#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace zimtest {

namespace {

std::string findDaemon()
{
    const char* path = std::getenv("PATH");
    // The two standard folders are appended so the daemon is found even with PATH unset. An empty
    // entry stands for the current directory.
    std::stringstream dirs(std::string(path ? path : "") + ":/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / "dbus-daemon";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

}  // namespace

PrivateBus::PrivateBus(bool bare, const std::string& socketPath) : m_bare(bare)
{
    if (!socketPath.empty()) m_listen = "unix:path=" + socketPath;
    start();
}

bool PrivateBus::start()
{
    // Cleared first, so ok() is false whichever step below fails.
    m_address.clear();
    std::string daemon = findDaemon();
    if (daemon.empty()) {
        m_why = "dbus-daemon not found (Debian package dbus-daemon)";
        return false;
    }
    // Written only once: a restart finds m_config set and reuses the file. mkdtemp replaces the
    // X's in place, so folder then holds the real path.
    if (m_bare && m_config.empty()) {
        char folder[] = "/tmp/zim-bus-XXXXXX";
        if (!mkdtemp(folder)) {
            m_why = "no folder for the bus";
            return false;
        }
        m_config = std::string(folder) + "/bus.conf";
        std::ofstream(m_config)
            << "<busconfig><type>session</type><listen>unix:dir=" << folder
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    }
    std::string mode = m_config.empty() ? "--session" : "--config-file=" + m_config;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the daemon. The dup2 copy on descriptor 1 does not
    // inherit the flag, so its stdout alone stays connected.
    if (pipe2(out, O_CLOEXEC) != 0) {
        m_why = "no pipe for dbus-daemon";
        return false;
    }
    std::vector<std::string> args = {daemon, mode, "--nofork", "--nopidfile", "--print-address=1"};
    if (!m_listen.empty()) args.push_back("--address=" + m_listen);
    // Built before the fork so the child need not allocate between fork and exec. The pointers
    // lead into args, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = forkChild();  // its own group, killed with us
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        // Its complaints about fd limits in a container are not the test's business.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, 2);
        ::execve(daemon.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    // Our copy of the write end has to go, or a daemon that dies early would not show as end of
    // file and the read below would sit out its timeout.
    close(out[1]);
    if (m_pid < 0) {
        close(out[0]);
        m_why = "cannot start " + daemon;
        return false;
    }
    // The daemon prints its address once it listens.
    std::string line;
    char c = 0;
    // Bytes are read singly up to the newline, with up to five seconds allowed for each. End of
    // file, as after a failed exec, ends the loop too.
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) == 1 && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) {
        // m_pid stays set here, so kill() or the destructor still reaps the child.
        m_why = "dbus-daemon printed no address";
        return false;
    }
    // The printed address carries the daemon's guid, which a restarted daemon
    // does not share: clients of a fixed path are given the path alone.
    m_address = m_listen.empty() ? line : m_listen;
    return true;
}

void PrivateBus::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // Returns only once the daemon is gone, so start() may follow directly. m_address keeps
        // its old value until then.
        waitpid(m_pid, &status, 0);
        forget(m_pid);
    }
    m_pid = -1;
}

PrivateBus::~PrivateBus()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        forget(m_pid);
    }
    if (!m_config.empty()) {
        std::error_code ec;
        // The parent is the folder made by mkdtemp, so the daemon's socket file goes with the
        // configuration. The error code keeps the destructor from throwing.
        std::filesystem::remove_all(std::filesystem::path(m_config).parent_path(), ec);
    }
}

}  // namespace zimtest
