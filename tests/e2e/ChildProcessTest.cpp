// A test program that dies never leaves the programs it started behind: an
// abort (a failed check in a helper, a crash) and a SIGKILL (CTest's timeout)
// both take the started service along, and its own children with it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"

namespace fs = std::filesystem;

namespace {

// Gone, or a zombie waiting for whoever adopted it.
bool gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool goneWithin(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 50 && !gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return gone(pid);
}

class ChildProcessTest : public zimtest::DeviceTest {
protected:
    // A test program of its own (forked) that starts a shell which starts a
    // sleeper of its own, writes both numbers down, then dies by `how`.
    void dieWithChildren(const std::string& how)
    {
        const fs::path pids = scratch / "pids";
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            const pid_t shell = zimtest::spawn({"sh", "-c",
                                                "sleep 300 & echo $$ $! > " + pids.string() + ".tmp && mv " +
                                                    pids.string() + ".tmp " + pids.string() + " && wait"},
                                               scratch / "shell.log");
            if (shell <= 0) ::_exit(3);
            for (int i = 0; i < 500 && !fs::exists(pids); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (how == "abort") std::abort();
            for (;;) ::pause();  // killed from outside
        }
        for (int i = 0; i < 500 && !fs::exists(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(pids)) << zimtest::readFile(scratch / "shell.log");
        if (how == "kill") ::kill(program, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFSIGNALED(status));
        std::ifstream in(pids);
        pid_t shell = 0, sleeper = 0;
        in >> shell >> sleeper;
        ASSERT_GT(shell, 0);
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(goneWithin(shell, 10)) << "the started program outlived its test program";
        if (how == "abort") {
            EXPECT_TRUE(goneWithin(sleeper, 10)) << "its own child outlived the test program";
        }
        // After a SIGKILL nothing of ours runs: the death signal reaches the
        // started program alone, whose children are its own business.
        if (!gone(sleeper)) ::kill(sleeper, SIGKILL);
    }
};

}  // namespace

TEST_F(ChildProcessTest, AnAbortedTestProgramTakesItsProgramsAlong) { dieWithChildren("abort"); }

TEST_F(ChildProcessTest, AKilledTestProgramTakesItsProgramsAlong) { dieWithChildren("kill"); }
