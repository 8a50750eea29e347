/*
 * Starts real programs for tests, waits for them and finds things in what they leave behind. A
 * test keeps the pid from spawn, hands it to waitFor once, and can then read the log through
 * readFile. placeOf reads tap coordinates from the skin in the source tree, and dumpLine searches
 * a dump already held as text. No state is kept between calls.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace zimtest {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: descriptor 1 is opened on the log first, then duplicated to 2, so both
    // streams share one file offset and don't overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid, int limitSeconds)
{
    int status = 0;
    // Twenty polls of 50 ms make one second, so a limit of 3 gives 60 polls.
    for (int i = 0; i < limitSeconds * 20; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    // The killed child still has to be reaped, or it would stay behind as a zombie.
    waitpid(pid, &status, 0);
    return -1;
}

SkinPlace placeOf(const std::string& keyword, const std::string& name)
{
    std::ifstream in(fs::path(ZIM_SOURCE_DIR) / "res/classic/skin.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ',')) {
            field.erase(0, field.find_first_not_of(' '));
            f.push_back(field);
        }
        if (f.size() < 6 || f[0] != keyword || f[1] != name) continue;
        if (keyword == "button") return {std::stoi(f[3]), std::stoi(f[4]), 0};
        return {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    }
    return {};
}

std::string dumpLine(const std::string& dump, int id)
{
    std::string key = "\"id\": " + std::to_string(id) + ",";
    std::stringstream ss(dump);
    std::string line, found;
    while (std::getline(ss, line))
        if (line.find(key) != std::string::npos) found = line;
    return found;
}

}  // namespace zimtest
