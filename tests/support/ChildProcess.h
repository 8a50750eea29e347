#pragma once
// Starting the project's programs from tests: output into a log file, waits that
// are bounded so a hung child shows as a failure, not a hung test.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zimtest {

// Starts a program (from PATH when argv[0] has no slash) with stdout and stderr
// into a file; -1 when it cannot start.
// `env` entries ("NAME=value") are added to this process's environment.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& log,
            const std::vector<std::string>& env = {});
// Waits for a child for at most limitSeconds, then kills it; its status, or -1.
int waitFor(pid_t pid, int limitSeconds);
// SIGTERM, then the bounded wait.
int stop(pid_t pid, int limitSeconds = 10);
std::string readFile(const std::filesystem::path& p);

}  // namespace zimtest
