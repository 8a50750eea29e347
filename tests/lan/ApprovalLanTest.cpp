// Approvals on real interfaces: the service in a namespace of its own asks the
// owner (a fake notification daemon on a private bus) about phones on the LAN.
// An approved phone connects; a stranger on the same network gets no session
// until the owner clicks "Allow", and then connects at its next search.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/bus/OwnerLabTest.h"

namespace fs = std::filesystem;
using namespace zimtest;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the service and the phone remotes as separate processes in network namespaces and judges
// them by their logs and by the notifications the owner's daemon received. The test has to pump
// that daemon itself, so its longer waits go through serveUntil or serveUntilExited. One phone is
// approved by command before the service starts; the other gets no session at first, is approved
// by a click and has to connect at its next search.
const std::string OWN_MAC = "02:00:00:00:00:0a";
const std::string STRANGER_MAC = "02:00:00:00:00:0b";

class ApprovalLanTest : public OwnerLabTest {
protected:
    void SetUp() override
    {
        OwnerLabTest::SetUp();
        config = scratch / "config";
    }

    // The service's config folder and session bus are the test's own.
    std::vector<std::string> environment() const
    {
        // The list begins with the env program, so the service's own command line must come after
        // these assignments.
        return {"env", "XDG_CONFIG_HOME=" + config.string(), "DBUS_SESSION_BUS_ADDRESS=" + bus->address()};
    }
    // Runs the service program with the given arguments and returns its exit code, or -1 if it did
    // not exit normally. It uses the service's config folder, which is how an approval made here
    // reaches the service.
    int command(const std::vector<std::string>& args)
    {
        std::vector<std::string> full{zimtest::serviceProgram()};
        full.insert(full.end(), args.begin(), args.end());
        int status = waitFor(spawn(full, scratch / "command.log", {"XDG_CONFIG_HOME=" + config.string()}), 10);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t startService(const std::string& where)
    {
        std::vector<std::string> args = environment();
        const std::vector<std::string> service = zimtest::HeadlessService{.log = true}.args();
        args.insert(args.end(), service.begin(), service.end());
        return lab.spawn(where, args, (scratch / "service.log").string());
    }
    // `home` names the phone's data folder (its settings and key pair); by default its own.
    pid_t startRemote(const std::string& where, const std::string& name, const std::string& mac, double seconds,
                      const std::string& home = {})
    {
        const fs::path bin(ZIM_BINARY_DIR);
        // The log and screenshot follow `name`, the data folder follows `home`, so a phone can run
        // again with its old key pair and a separate log.
        const fs::path data = scratch / (home.empty() ? name : home);
        return lab.spawn(
            where,
            {(bin / "zimcontrol").string(), "--headless", "--res", (fs::path(ZIM_SOURCE_DIR) / "res").string(),
             "--home", data.string(), "--run-for", std::to_string(seconds), "--answer", "no", "--mac", mac,
             "--screenshot", (scratch / (name + ".png")).string()},
            (scratch / (name + ".log")).string());
    }
    std::string logOf(const std::string& name) { return readFile(scratch / (name + ".log")); }
    // Serves the notification daemon until every child exited (at most `limit`).
    void serveUntilExited(std::vector<pid_t> children, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto end = Clock::now() + limit;
        while (!children.empty() && Clock::now() < end) {
            daemon->pump();
            // With WNOHANG waitpid returns 0 while the child still runs, so the loop keeps
            // pumping. The exit status is dropped; the test reads the logs instead.
            std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(children.empty()) << "a remote did not end";
    }
    // True as soon as the condition holds, false when the limit passes first. The short sleep
    // keeps the times measured with it fine-grained.
    bool serveUntil(const std::function<bool()>& cond, std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            daemon->pump();
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    fs::path config;
};

TEST_F(ApprovalLanTest, AnApprovedPhoneConnectsAndAStrangerGetsNoSessionUntilAllowed)
{
    const std::string own = host(), stranger = host(), pc = host();
    // Each phone gets a subnet of its own, so an address in the service's log tells which phone is
    // meant.
    ASSERT_TRUE(lab.link(own, "10.96.1.2/24", pc, "10.96.1.1/24")) << lab.lastError();
    ASSERT_TRUE(lab.link(stranger, "10.96.2.2/24", pc, "10.96.2.1/24")) << lab.lastError();
    ASSERT_EQ(command({"approve", OWN_MAC}), 0) << readFile(scratch / "command.log");
    ASSERT_GT(startService(pc), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    serveUntilExited({startRemote(own, "own", OWN_MAC, 3), startRemote(stranger, "stranger", STRANGER_MAC, 3)});
    EXPECT_NE(logOf("own").find("session open with 10.96.1.1:"), std::string::npos) << logOf("own");
    EXPECT_EQ(logOf("stranger").find("session open"), std::string::npos) << logOf("stranger");
    const std::string service = readFile(scratch / "service.log");
    EXPECT_EQ(service.find("send discovery 10.96.2.2:6633 \"connect;"), std::string::npos) << service;
    ASSERT_EQ(daemon->shown().size(), 1u) << service;
    EXPECT_NE(daemon->shown()[0].body.find(STRANGER_MAC), std::string::npos) << daemon->shown()[0].body;
    EXPECT_NE(daemon->shown()[0].body.find("10.96.2.2"), std::string::npos) << daemon->shown()[0].body;

    // The owner clicks "Allow" while the stranger's remote (the same phone,
    // with the key it was asked about) searches again.
    const pid_t remote = startRemote(stranger, "allowed", STRANGER_MAC, 9, "stranger");
    ASSERT_GT(remote, 0);
    // Lets the remote's first search go by before the click, so the session has to come from the
    // next one, about 4 s later.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    daemon->click(daemon->shown()[0].id, "allow");
    const auto allowed = Clock::now();
    // The returned lambda copies `text`, because the parameter may be gone when serveUntil calls
    // it. It reads the log afresh at each call.
    const auto said = [&](const std::string& text) {
        return [this, text] { return readFile(scratch / "service.log").find(text) != std::string::npos; };
    };
    const auto since = [&] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - allowed).count());
    };
    ASSERT_TRUE(serveUntil(said("approved phone \"" + STRANGER_MAC + "\""), std::chrono::seconds(2)))
        << readFile(scratch / "service.log");
    const long long taken = since();
    // This line was absent from the log before the click, so a match is new. The 7 s limit exceeds
    // the 5.5 s asserted below, so a slightly late session still reports its time.
    ASSERT_TRUE(serveUntil(said("send discovery 10.96.2.2:6633 \"connect;"), std::chrono::seconds(7)))
        << readFile(scratch / "service.log");
    const long long ms = since();
    // Waits for the remote to end, so that its log is complete when read.
    serveUntilExited({remote});
    EXPECT_NE(logOf("allowed").find("session open with 10.96.2.1:"), std::string::npos) << logOf("allowed");
    EXPECT_LT(ms, 5500);  // the remote asks again every 5 s
    std::printf(
        "[ figures  ] \"Allow\" to the phone approved: %lld ms; to its session confirmed at its next "
        "search: %lld ms\n",
        taken, ms);
    // A separate process with the same config folder lists the stranger, so the approval was
    // stored and not just held in the service's memory.
    EXPECT_EQ(command({"phones"}), 0);
    EXPECT_NE(readFile(scratch / "command.log").find(STRANGER_MAC), std::string::npos);
}

}  // namespace
