// The approved list on disk: private, replaced whole on every write, read
// again after a restart, and never emptied on the quiet when it is damaged.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "service/approval/ApprovalCommands.h"
#include "service/approval/ApprovalStore.h"
#include "tests/support/DeviceTest.h"

using namespace zimsvc;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that files compare byte for byte. A file that cannot be opened gives an empty
// string.
std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test has a folder of its own, named after it. SetUp() only removes what an earlier run
// left, so creating the folder is up to the store or the test.
class ApprovalStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = zimtest::processScratch() /
                 ("store-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
    }
    // The address has its first octet in the top byte: 0x0a000002 is 10.0.0.2. The approval time
    // is not set here; the store fills it in when it approves.
    Client phone(const std::string& mac, uint32_t address = 0x0a000002)
    {
        Client c;
        c.kind = ApprovalStore::KIND_PHONE;
        c.id = mac;
        c.name = "bada phone";
        c.address = address;
        return c;
    }
    fs::path list() const { return folder / "phones"; }

    fs::path folder;
};

TEST_F(ApprovalStoreTest, WritesArePrivateWholeAndReadAfterARestart)
{
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.approve(phone("02:00:00:00:00:01"))) << store.error();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // From here on st describes the first list file, whose inode number is compared further down.
    ASSERT_EQ(stat(list().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A reader of the old file keeps the old file whole: the new one is
    // renamed over it, not written into it.
    std::ifstream reader(list());
    const std::string before = contents(list());
    ASSERT_TRUE(store.approve(phone("02:00:00:00:00:02", 0x0a000003))) << store.error();
    std::stringstream old;
    old << reader.rdbuf();
    EXPECT_EQ(old.str(), before);
    struct stat now {};
    ASSERT_EQ(stat(list().c_str(), &now), 0);
    // A new inode shows that the file was replaced, not rewritten. The reader still holds the old
    // file open, which also keeps its inode number from being reused and the comparison from
    // failing by chance.
    EXPECT_NE(now.st_ino, st.st_ino);
    // No temporary file may stay behind after a write.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.path().filename() == "phones" || entry.path().filename() == ".lock") << entry.path();

    ApprovalStore restarted(folder.string());
    ASSERT_TRUE(restarted.load()) << restarted.error();
    ASSERT_EQ(restarted.approved().size(), 2u);
    const Client* second = restarted.findApproved("02:00:00:00:00:02");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "bada phone");
    EXPECT_EQ(second->address, 0x0a000003u);
    EXPECT_GT(second->approved, 0);
}

TEST_F(ApprovalStoreTest, ADamagedFileIsKeptAsideAndWhatCouldBeReadIsKept)
{
    // Six fields parted by tabs, with a newline at the end. Each case appends its damage after
    // this line, so one entry can be read and one cannot.
    const std::string good = "phone\t02:00:00:00:00:01\tbada phone\t10.0.0.2\t2026-12-01T10:00:00Z\t-\n";
    const struct {
        const char* name;
        std::string damage;
    } cases[] = {
        {"a line of junk", "\x01\x02garbage\n"},
        {"cut off mid-line", "phone\t02:00:00:00:00:09\tbada ph"},
        {"a time that is none", "phone\t02:00:00:00:00:09\tx\t10.0.0.9\tyesterday\t-\n"},
        {"an unknown kind", "tablet\t02:00:00:00:00:09\tx\t-\t-\t-\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string original = "# heading\n" + good + c.damage;
        std::ofstream(list(), std::ios::binary) << original;

        ApprovalStore store(folder.string());
        // Damage is a warning, not a failure: load() succeeds with the entries it could read.
        ASSERT_TRUE(store.load()) << store.error();
        EXPECT_NE(store.warning().find("damaged"), std::string::npos) << store.warning();
        ASSERT_EQ(store.approved().size(), 1u);
        EXPECT_EQ(store.approved()[0].id, "02:00:00:00:00:01");
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Passes over names that do not start with this prefix. The copy set aside must hold
            // the original bytes, damage included.
            if (entry.path().filename().string().rfind("phones.damaged-", 0) != 0) continue;
            ++aside;
            EXPECT_EQ(contents(entry.path()), original);
        }
        EXPECT_EQ(aside, 1);
        // The list itself is clean again, with the entry it could read.
        ApprovalStore again(folder.string());
        // The first load() has already rewritten the list. Without that, each start would warn
        // again and set another copy aside.
        ASSERT_TRUE(again.load());
        EXPECT_TRUE(again.warning().empty()) << again.warning();
        EXPECT_NE(again.findApproved("02:00:00:00:00:01"), nullptr);
    }
}

TEST_F(ApprovalStoreTest, AListThatCannotBeReadIsNeverWrittenOver)
{
    fs::create_directories(list() / "keep");  // not a file where the list should be
    ApprovalStore store(folder.string());
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(store.error().empty());
    // After a failed load the store does not know what the list holds, so writing could replace it
    // with a list of this one phone.
    EXPECT_FALSE(store.approve(phone("02:00:00:00:00:01")));
    EXPECT_TRUE(fs::is_directory(list() / "keep"));
}

TEST_F(ApprovalStoreTest, TwoWritersLoseNeitherChangeAndTheOtherSeesIt)
{
    ApprovalStore service(folder.string()), commandLine(folder.string());
    ASSERT_TRUE(service.load());
    ASSERT_TRUE(commandLine.load());
    ASSERT_TRUE(commandLine.approve(phone("02:00:00:00:00:01")));
    // approve() has to take in the file's present content before it writes. From its own copy,
    // loaded while the list was empty, it would write one entry and lose the other writer's.
    ASSERT_TRUE(service.approve(phone("02:00:00:00:00:02")));  // its copy did not hold the first
    EXPECT_EQ(service.approved().size(), 2u);
    EXPECT_TRUE(commandLine.reloadIfChanged());
    EXPECT_NE(commandLine.findApproved("02:00:00:00:00:02"), nullptr);
    // The call before has already taken the change in, so there is nothing new to report.
    EXPECT_FALSE(commandLine.reloadIfChanged());
    ASSERT_TRUE(commandLine.forget("02:00:00:00:00:02"));
    EXPECT_TRUE(service.reloadIfChanged());
    EXPECT_EQ(service.findApproved("02:00:00:00:00:02"), nullptr);
    // Forgetting an id that is not on the list is an error, not a silent success.
    EXPECT_FALSE(service.forget("02:00:00:00:00:02"));
    EXPECT_NE(service.error().find("not approved"), std::string::npos);
}

TEST_F(ApprovalStoreTest, NamesAndIdsFromTheWireCannotBreakTheFile)
{
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    Client c = phone("02:00:00:00:00:01");
    // Written as it stands, this name would end its line early and add a second, approved phone
    // ending in 66.
    c.name = "evil\tname\nphone\t02:00:00:00:00:66\t-\t-\t-\t-";
    ASSERT_TRUE(store.approve(c));
    // A bad name is made to fit and the phone still approved, but an id that is empty or holds a
    // blank is refused, since findApproved() looks phones up by it.
    EXPECT_FALSE(store.approve(phone("two words")));
    EXPECT_FALSE(store.approve(phone("")));
    ApprovalStore again(folder.string());
    ASSERT_TRUE(again.load());
    EXPECT_TRUE(again.warning().empty()) << again.warning();
    ASSERT_EQ(again.approved().size(), 1u);
    EXPECT_EQ(again.findApproved("02:00:00:00:00:66"), nullptr);
}

}  // namespace

namespace {

// A waiting phone keeps asking while the owner says no: the file says what
// became of its question and when it was last seen, a minute late at most.
TEST_F(ApprovalStoreTest, AWaitingClientsAnswerAndLastSeenAreKept)
{
    const time_t t0 = 1'800'000'000;
    const std::string mac = "02:00:00:00:00:07";
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    Client asking = phone(mac);
    asking.approved = asking.lastSeen = t0;
    asking.status = ApprovalStore::STATUS_ASKED;
    asking.statusAt = t0;
    ASSERT_TRUE(store.addWaiting(asking)) << store.error();
    ASSERT_TRUE(store.setWaitingStatus(mac, ApprovalStore::STATUS_DENIED, t0 + 5)) << store.error();
    auto reread = [&] {
        ApprovalStore again(folder.string());
        EXPECT_TRUE(again.load()) << again.error();
        const Client* c = again.findWaiting(mac);
        return c ? *c : Client{};
    };
    const uint32_t asked = 0x0a000002, elsewhere = 0x0a000063;
    const struct {
        time_t seenAt;
        uint32_t from;
        time_t flushAt;       // 0: no flush of its own
        time_t lastSeenRead;  // what another process reads afterwards
    } steps[] = {
        {t0 + 100, asked, 0, t0 + 100},  // the first sighting is written at once
        {t0 + 130, asked, 0, t0 + 100},  // the next waits for its minute
        // Its MAC text from another address (perhaps forged) does not count, nor moves it.
        {t0 + 140, elsewhere, t0 + 150, t0 + 100},
        {t0 + 150, asked, t0 + 161, t0 + 150},  // ... and is written then
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(store.noteWaitingSeen(mac, s.from, s.seenAt)) << store.error();
        if (s.flushAt) {
            ASSERT_TRUE(store.flushWaiting(s.flushAt)) << store.error();
        }
        Client c = reread();
        EXPECT_EQ(c.lastSeen, s.lastSeenRead) << s.seenAt - t0;
        EXPECT_EQ(c.address, asked) << s.seenAt - t0;
        EXPECT_EQ(c.status, ApprovalStore::STATUS_DENIED);
        EXPECT_EQ(c.statusAt, t0 + 5);
        EXPECT_EQ(c.approved, t0) << "first asked stays";
    }
    // Approved, it is no longer a question: the approved list has no answer column.
    ASSERT_TRUE(store.approve(reread())) << store.error();
    ApprovalStore again(folder.string());
    ASSERT_TRUE(again.load()) << again.error();
    ASSERT_NE(again.findApproved(mac), nullptr);
    EXPECT_TRUE(again.warning().empty()) << again.warning();
}

// A writer killed between its temporary and the rename leaves the temporary;
// the next write, under the same lock, removes it (and nothing else).
TEST_F(ApprovalStoreTest, TemporariesAKilledWriterLeftGoAtTheNextWrite)
{
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.approve(phone("02:00:00:00:00:01"))) << store.error();
    for (const char* left : {"phones.Ab12Cd", "waiting.xY9z0Q"}) std::ofstream(folder / left) << "half a list";
    std::ofstream(folder / "phones.damaged-20270101T000000Z") << "kept aside on purpose";
    ASSERT_TRUE(store.approve(phone("02:00:00:00:00:02"))) << store.error();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lock", "phones", "phones.damaged-20270101T000000Z"}));
}

TEST_F(ApprovalStoreTest, WaitingClientsGetNumbersThatAreNeverHandedOutAgain)
{
    {
        ApprovalStore store(folder.string());
        ASSERT_TRUE(store.load());
        ASSERT_TRUE(store.addWaiting(phone("a")));
        ASSERT_TRUE(store.addWaiting(phone("b")));
        ASSERT_TRUE(store.addWaiting(phone("a")));  // asked again: the same number
        EXPECT_EQ(store.findWaiting("a")->number, 1);
        EXPECT_EQ(store.findWaiting("b")->number, 2);
        ASSERT_TRUE(store.dropWaiting("a"));
        ASSERT_TRUE(store.dropWaiting("b"));
    }
    // After a restart with nobody waiting, the numbering goes on.
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.addWaiting(phone("c")));
    EXPECT_EQ(store.findWaiting("c")->number, 3);
    EXPECT_EQ(store.findWaitingNumber(3)->id, "c");
    EXPECT_EQ(store.findWaitingNumber(1), nullptr);
}

// A list of many clients, most lines naming one of a few ids again: the
// reader keeps the last line of each id, in the order ids first came.
TEST_F(ApprovalStoreTest, ALargeListIsReadWithLaterLinesWinning)
{
    fs::create_directories(folder);
    {
        std::ofstream out(list());
        for (int i = 0; i < 20000; ++i)
            out << "phone\tid" << (i % 5000) << "\tn" << i << "\t-\t2027-01-01T00:00:00Z\t-\n";
    }
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load()) << store.error();
    ASSERT_EQ(store.approved().size(), 5000u);
    EXPECT_EQ(store.approved()[0].id, "id0");
    EXPECT_EQ(store.approved()[0].name, "n15000");
    EXPECT_EQ(store.approved()[4999].name, "n19999");
}

}  // namespace

namespace {

std::string run(const std::vector<std::string>& args, ApprovalStore& store)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ApprovalCommands::run(args, store, out, out);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

// `phones` shows a browser by the start of its token's hash (the token is the
// cookie's secret) and a stranger's name and MAC text written out; the hash
// is what `forget` takes for a browser.
TEST_F(ApprovalStoreTest, ThePhonesListShowsNoTokenAndNoStrangersControls)
{
    ApprovalStore store(folder.string());
    ASSERT_TRUE(store.load());
    const std::string token = ApprovalStore::newToken();
    Client browser;
    browser.kind = ApprovalStore::KIND_BROWSER;
    browser.id = token;
    ASSERT_TRUE(store.approve(browser));
    Client stranger = phone("$(reboot)");
    stranger.name =
        "x\xe2\x80\xae"
        "evil\xc2\x9b";
    ASSERT_TRUE(store.addWaiting(stranger));

    const std::string listed = run({"phones"}, store);
    EXPECT_EQ(listed.find(token), std::string::npos) << listed;
    EXPECT_NE(listed.find("browser " + ApprovalStore::tokenHash(token)), std::string::npos) << listed;
    EXPECT_NE(listed.find("1. phone $(reboot)  \"x\\u{202E}evil\\x9B\""), std::string::npos) << listed;
    EXPECT_EQ(listed.find("\xe2\x80\xae"), std::string::npos) << listed;

    EXPECT_NE(run({"forget", ApprovalStore::tokenHash(token)}, store).find("Forgot"), std::string::npos);
    EXPECT_EQ(store.findApproved(token), nullptr);
    EXPECT_NE(run({"approve", "1"}, store).find("Approved phone $(reboot)"), std::string::npos);
    EXPECT_NE(store.findApproved("$(reboot)"), nullptr);
}

}  // namespace
