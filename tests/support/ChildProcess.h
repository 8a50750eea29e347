#pragma once
// Starting the project's programs from tests: output into a log file, waits that
// are bounded so a hung child shows as a failure, not a hung test.
//
// A child never outlives the test program: it runs in a process group of its
// own with a kill signal for when its parent thread ends (PR_SET_PDEATHSIG, so
// a test program killed by a timeout takes it along), and a test program that
// aborts, crashes or is told to stop kills every group it started before it
// goes. The death signal follows the thread that started the child: start
// children from the test's own thread, not from a helper thread that ends first.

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
// fork() with the safety above: in the child (0 returned) the group and the
// death signal are set; the caller only redirects and execs (async-signal-safe
// calls only, the test program has threads). In the parent the child is
// remembered until waitFor/stop/forget reaps it.
pid_t forkChild();
// The child was reaped by its owner: no longer one to kill on the way out.
void forget(pid_t pid);
// Waits for a child for at most limitSeconds, then kills it; its status, or -1.
int waitFor(pid_t pid, int limitSeconds);
// SIGTERM, then the bounded wait.
int stop(pid_t pid, int limitSeconds = 10);
std::string readFile(const std::filesystem::path& p);

}  // namespace zimtest
