/*
 * Runs a child through posix_spawnp with its output in a log file, and collects it by polling. A
 * pid from spawn belongs to the caller until waitFor or stop has reaped it, and both accept the -1
 * of a failed start.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace zimtest {

pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& log, const std::vector<std::string>& env)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Stderr shares the open file of stdout and so its write offset; opening the log twice would
    // let the two overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The given entries replace same-named ones of ours.
    std::vector<std::string> merged(env);
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // The length includes the '=', so an entry for PATH= does not replace one for PATHS=.
        size_t nameLength = eq ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || mine.compare(0, nameLength, *e, nameLength) == 0;
        if (!replaced) merged.emplace_back(*e);
    }
    // Pointers are taken only once merged is complete, since growing it could move the strings.
    std::vector<char*> envp;
    for (const std::string& e : merged) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid, int limitSeconds)
{
    if (pid <= 0) return -1;  // never kill(-1, ...)
    int status = 0;
    for (int i = 0; i < limitSeconds * 100; ++i) {
        // This is the raw wait status, to be read with WIFEXITED and similar macros.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this wait ends and leaves no zombie.
    waitpid(pid, &status, 0);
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
