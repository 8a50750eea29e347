// Phones the owner approves, end to end inside the service: open requests from
// the LAN, the owner's question on a fake notification daemon of a private bus,
// its answers, and the bounds that keep a stranger from flooding the desktop.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/MediaService.h"
#include "service/approval/ApprovalCommands.h"
#include "service/bus/DesktopNotifier.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/HeadlessService.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/bus/FakeNotificationDaemon.h"

using namespace zimsvc;
using zimtest::FakeNotificationDaemon;

namespace {

constexpr uint32_t SELF = 0x0a000001;  // 10.0.0.1, our address facing the phones
const std::string SELF_TEXT = "10.0.0.1";
constexpr uint32_t PHONE = 0x0a000002;  // 10.0.0.2
const std::string MAC = "02:00:00:00:00:0a";

uint32_t lanHost(int i) { return 0x0a000100u + static_cast<uint32_t>(i); }
std::string macOf(int i) { return "02:00:00:00:01:" + std::to_string(10 + i); }

class ApprovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = zimtest::processScratch() /
                 ("approvals-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
    }

    // A private bus with the fake daemon on it (or, without `daemon`, none).
    void startBus(bool daemonToo = true)
    {
        bus = std::make_unique<zimtest::PrivateBus>(true);
        if (!bus->ok()) GTEST_SKIP() << "no private D-Bus: " << bus->why();
        if (!daemonToo) return;
        daemon = std::make_unique<FakeNotificationDaemon>(bus->address());
        ASSERT_TRUE(daemon->ok()) << daemon->why();
    }
    std::unique_ptr<OwnerNotifier> desktop()
    {
        auto n = std::make_unique<DesktopNotifier>(DesktopNotifier::Options{bus->address()});
        EXPECT_TRUE(n->ok()) << n->error();
        return n;
    }
    void startService(std::unique_ptr<OwnerNotifier> notifier, bool approveAll = false)
    {
        ApprovalOptions options;
        options.folder = folder.string();
        options.approveAll = approveAll;
        options.log = [this](const std::string& line) { logged.push_back(line); };
        approvals = std::make_shared<PhoneApprovals>(options, std::move(notifier));
        ASSERT_TRUE(approvals->open());
        ServiceConfig config;
        config.approvals = approvals;
        service = std::make_unique<MediaService>(config, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    }

    // The phone's open request; whether the service confirmed it. Not confirmed
    // means no reply at all.
    bool opens(uint32_t host, const std::string& mac)
    {
        std::string open = "open;media;10.0.0.1;bada phone:" + mac + ";";
        std::vector<Outgoing> out = service->onDiscovery(Peer{host, 6633}, SELF, open.data(), open.size());
        bool confirmed = out.size() == 1 && out[0].text.rfind("connect;media;", 0) == 0;
        // A phone held back hears only why, in a line a plain phone skips.
        lastAnswer = out.size() == 1 ? out[0].text : "";
        const bool held = lastAnswer.rfind("wait;media;", 0) == 0 || lastAnswer.rfind("denied;media;", 0) == 0;
        EXPECT_TRUE(confirmed || held || out.empty()) << lastAnswer;
        EXPECT_LE(out.size(), 1u);
        return confirmed;
    }
    // The open request again a little later, as a phone that searches asks:
    // only such a client is asked about.
    bool asks(uint32_t host, const std::string& mac)
    {
        EXPECT_FALSE(opens(host, mac));
        service->tick(PhoneApprovals::REPEAT_MIN_MS);
        return opens(host, mac);
    }
    // The daemon and the service take turns (the service's clock moving 10 ms a
    // turn) until cond() holds, for at most 2 s.
    bool pumpUntil(const std::function<bool()>& cond)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            if (daemon) daemon->pump();
            service->tick(10);
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void pumpFor(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }
    // What `zim-media-service phones` prints now.
    std::string phones() const
    {
        ApprovalStore store(folder.string());
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        EXPECT_EQ(ApprovalCommands::run({"phones"}, store, out, err), 0);
        std::string text;
        std::rewind(out);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
        std::fclose(out);
        std::fclose(err);
        return text;
    }
    // The line `phones` shows for this MAC text when it is in the group under
    // this heading; empty when it is not.
    std::string listedUnder(const std::string& heading, const std::string& mac) const
    {
        std::istringstream text(phones());
        bool inGroup = false;
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line[0] != ' ') inGroup = line.rfind(heading, 0) == 0;
            else if (inGroup && line.find(" " + mac + " ") != std::string::npos) return line;
        }
        return "";
    }
    size_t questionsAbout(const std::string& mac) const
    {
        size_t n = 0;
        for (const auto& s : daemon->shown()) n += s.body.find(mac) != std::string::npos;
        return n;
    }

    std::filesystem::path folder;
    std::unique_ptr<zimtest::PrivateBus> bus;
    std::unique_ptr<FakeNotificationDaemon> daemon;
    std::shared_ptr<PhoneApprovals> approvals;
    std::unique_ptr<MediaService> service;
    std::vector<std::string> logged;
    std::string lastAnswer;  // what the last open request got back; empty: nothing
};

TEST_F(ApprovalTest, AnUnknownPhoneRaisesOneQuestionAndGetsNoReply)
{
    startBus();
    startService(desktop());
    EXPECT_FALSE(asks(PHONE, MAC));
    ASSERT_TRUE(pumpUntil([&] { return daemon->shown().size() == 1; }));
    // It keeps asking every 5 s while it searches: still one question.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(opens(PHONE, MAC));
        pumpFor(50);
    }
    ASSERT_EQ(daemon->shown().size(), 1u);
    const auto& shown = daemon->shown()[0];
    EXPECT_EQ(shown.actions, (std::vector<std::string>{"allow", "Allow", "deny", "Deny"}));
    EXPECT_NE(shown.body.find(MAC), std::string::npos) << shown.body;
    EXPECT_NE(shown.body.find("10.0.0.2"), std::string::npos) << shown.body;
    ASSERT_NE(approvals->store().findWaiting(MAC), nullptr);
    EXPECT_EQ(service->phoneCount(), 0u);
}

TEST_F(ApprovalTest, AllowLetsTheNextOpenRequestIn)
{
    startBus();
    startService(desktop());
    EXPECT_FALSE(asks(PHONE, MAC));
    ASSERT_TRUE(pumpUntil([&] { return daemon->shown().size() == 1; }));
    daemon->click(daemon->shown()[0].id, "allow");
    ASSERT_TRUE(pumpUntil([&] { return !approvals->asking(MAC); }));
    EXPECT_TRUE(opens(PHONE, MAC));
    EXPECT_EQ(daemon->openCount(), 0u);

    // Remembered: a service started again lets it in without asking.
    ApprovalStore again(folder.string());
    ASSERT_TRUE(again.load());
    ASSERT_NE(again.findApproved(MAC), nullptr);
    EXPECT_EQ(again.findApproved(MAC)->name, "bada phone");
    EXPECT_EQ(again.findWaiting(MAC), nullptr);
}

TEST_F(ApprovalTest, DenyOrNoAnswerKeepsThePhoneOutWithoutAskingAgainForTenMinutes)
{
    startBus();
    startService(desktop());
    const struct {
        const char* name;
        std::function<void(uint32_t)> answer;
        std::string told;     // what the phone hears in the quiet time
        const char* heading;  // where `phones` lists it meanwhile
        const char* listed;
    } cases[] = {
        {"deny", [&](uint32_t id) { daemon->click(id, "deny"); }, "denied;media;" + SELF_TEXT + ";", "Denied",
         ", denied "},
        {"expired unanswered", [&](uint32_t id) { daemon->expire(id); }, "wait;media;" + SELF_TEXT + ";",
         "Not answered in time", ", no answer by "},
    };
    const std::string waiting = "wait;media;" + SELF_TEXT + ";";
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t host = lanHost(i);
        const std::string mac = macOf(i++);
        EXPECT_FALSE(asks(host, mac));
        EXPECT_EQ(lastAnswer, waiting);
        ASSERT_TRUE(pumpUntil([&] { return questionsAbout(mac) == 1; }));
        EXPECT_NE(listedUnder("Waiting for your answer", mac).find("asked "), std::string::npos) << phones();
        EXPECT_FALSE(opens(host, mac));
        EXPECT_EQ(lastAnswer, waiting) << "while the question is up";
        c.answer(daemon->shown().back().id);
        ASSERT_TRUE(pumpUntil([&] { return !approvals->asking(mac); }));
        EXPECT_NE(listedUnder(c.heading, mac).find(c.listed), std::string::npos) << phones();
        EXPECT_EQ(listedUnder("Waiting for your answer", mac), "") << phones();
        EXPECT_FALSE(opens(host, mac));
        EXPECT_EQ(lastAnswer, c.told);
        service->tick(9 * 60 * 1000);
        EXPECT_FALSE(opens(host, mac));
        EXPECT_EQ(lastAnswer, c.told);
        pumpFor(100);
        EXPECT_EQ(questionsAbout(mac), 1u);
        // After the quiet time the owner is asked again.
        service->tick(60 * 1000);
        EXPECT_FALSE(opens(host, mac));
        EXPECT_EQ(lastAnswer, waiting);
        EXPECT_TRUE(pumpUntil([&] { return questionsAbout(mac) == 2; }));
    }
}

TEST_F(ApprovalTest, AFloodOfStrangersRaisesOnlyAFewQuestionsAMinute)
{
    startBus();
    startService(desktop());
    auto everyoneOpens = [&] {
        for (int i = 0; i < 40; ++i) EXPECT_FALSE(opens(lanHost(i), macOf(i)));
        service->tick(PhoneApprovals::REPEAT_MIN_MS);  // each asks again, as a phone searches
        for (int i = 0; i < 40; ++i) EXPECT_FALSE(opens(lanHost(i), macOf(i)));
    };
    everyoneOpens();
    pumpFor(300);
    EXPECT_EQ(daemon->shown().size(), 3u);
    everyoneOpens();
    pumpFor(100);
    EXPECT_EQ(daemon->shown().size(), 3u);
    service->tick(60 * 1000);
    everyoneOpens();
    pumpFor(300);
    EXPECT_EQ(daemon->shown().size(), 6u);
}

TEST_F(ApprovalTest, WithoutANotificationDaemonOneLogLineNamesTheApprovingCommand)
{
    const struct {
        const char* name;
        bool bus;  // a session bus without a notification daemon, or no bus at all
    } cases[] = {{"no notifier", false}, {"no daemon on the bus", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        std::filesystem::remove_all(folder);
        if (c.bus) {
            startBus(false);
            startService(desktop());
        } else {
            startService(nullptr);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(asks(PHONE, MAC));
            pumpFor(50);
        }
        ASSERT_TRUE(pumpUntil([&] { return !logged.empty(); }));
        pumpFor(100);
        ASSERT_EQ(logged.size(), 1u) << logged.back();
        // The command to paste names the service's own number for the phone, never its words.
        EXPECT_NE(logged[0].find("zim-media-service approve 1"), std::string::npos) << logged[0];
        EXPECT_EQ(logged[0].find("approve " + MAC), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("10.0.0.2"), std::string::npos) << logged[0];
    }
}

TEST_F(ApprovalTest, LoopbackPhonesAndApproveAllNeedNoQuestion)
{
    startBus();
    startService(desktop());
    EXPECT_TRUE(opens(0x7f000001, MAC));
    EXPECT_TRUE(opens(0x7f000005, "no-mac-needed"));
    EXPECT_FALSE(opens(PHONE, "has space"));  // no usable MAC text from the LAN: no question either
    startService(desktop(), true);
    EXPECT_TRUE(opens(PHONE, MAC));
    pumpFor(100);
    EXPECT_TRUE(daemon->shown().empty());
    EXPECT_TRUE(logged.empty());
}

// The command line changes the file; the running service (here in this
// process, ticking as its loop does) lets the phone in, or out, within a second.
TEST_F(ApprovalTest, ApproveAndForgetFromTheCommandLineReachARunningService)
{
    const std::filesystem::path config = folder / "config";
    folder = config / "zim-media-service";
    startService(nullptr);
    const std::filesystem::path out = config / "command.log";
    auto command = [&](std::vector<std::string> args) {
        args.insert(args.begin(), zimtest::serviceProgram());
        pid_t pid = zimtest::spawn(args, out, {"XDG_CONFIG_HOME=" + config.string()});
        int status = zimtest::waitFor(pid, 10);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << zimtest::readFile(out);
        return zimtest::readFile(out);
    };
    const std::string OTHER = "02:00:00:00:00:0b";
    const uint32_t OTHER_HOST = 0x0a000003;

    EXPECT_FALSE(asks(PHONE, MAC));  // now waiting
    EXPECT_NE(command({"phones"}).find(MAC), std::string::npos);
    command({"approve", "10.0.0.2"});  // the waiting phone, by its address
    service->tick(1000);
    EXPECT_TRUE(opens(PHONE, MAC));

    command({"forget", MAC});
    service->tick(1000);
    EXPECT_FALSE(opens(PHONE, MAC));
    // The running service's log says so, where its owner reads it.
    auto said = [&](const std::string& part) {
        return std::any_of(logged.begin(), logged.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(said("forgot phone \"" + MAC + "\"")) << testing::PrintToString(logged);

    command({"approve", OTHER});  // one that never asked
    service->tick(1000);
    EXPECT_TRUE(opens(OTHER_HOST, OTHER));
    EXPECT_TRUE(said("approved phone \"" + OTHER + "\" (the approved list changed)")) << testing::PrintToString(logged);
    const std::string listed = command({"phones"});
    EXPECT_NE(listed.find(OTHER), std::string::npos) << listed;
    EXPECT_NE(listed.find("10.0.0.3"), std::string::npos) << listed;  // where it was seen
}

}  // namespace

namespace {

// Open requests from ever new names and addresses (a forger that never sees
// an answer sends each once) spend none of the questions: a phone that asks
// again 5 s later, as the remote searches, is asked about then.
TEST_F(ApprovalTest, AFloodOfOneOffOpensDelaysNoRealPhonesQuestion)
{
    startService(nullptr);
    int forged = 0;
    auto flood = [&](long long ms) {
        for (long long t = 0; t < ms; t += 10) {
            for (int i = 0; i < 10; ++i, ++forged)
                opens(0x0a010000u + static_cast<uint32_t>(forged % 60000), "02:66:" + std::to_string(forged));
            service->tick(10);
        }
    };
    flood(1000);
    EXPECT_FALSE(opens(PHONE, MAC));
    flood(5000);
    EXPECT_FALSE(opens(PHONE, MAC));
    flood(100);
    ASSERT_EQ(logged.size(), 1u) << (logged.empty() ? "" : logged.back());
    EXPECT_NE(logged[0].find(MAC), std::string::npos) << logged[0];
}

}  // namespace
