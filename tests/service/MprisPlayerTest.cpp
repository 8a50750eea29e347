// The MPRIS backend against a fake player on a private bus: the calls each media
// command makes, and the reports each change of the player gives the phones.

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/Protocol.h"
#include "service/bus/MprisPlayer.h"
#include "service/log/ServiceLog.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/bus/FakeMprisPlayer.h"

using namespace zimsvc;
using zimtest::FakeMprisPlayer;

namespace {

const Peer PHONE{0x7f000001, 6634};

// What the service logs while it lives, in a file of its own.
class LogCapture {
public:
    LogCapture()
    {
        std::string pattern = testing::TempDir() + "service-log-XXXXXX";
        int fd = mkstemp(pattern.data());
        m_path = pattern;
        m_file = fd >= 0 ? fdopen(fd, "w") : nullptr;
        m_was = ServiceLog::setOutput(m_file);
    }
    ~LogCapture()
    {
        ServiceLog::setOutput(m_was);
        if (m_file) std::fclose(m_file);
        std::remove(m_path.c_str());
    }
    std::string text() const
    {
        std::ifstream in(m_path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    std::string m_path;
    FILE* m_file = nullptr;
    FILE* m_was = nullptr;
};
const FakeMprisPlayer::Track SONG{"/t/1", "Harbour Lights", {"The Lanterns"}, "", 200'000'000};

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.ok()) GTEST_SKIP() << "no private D-Bus: " << bus.why();
        auto p = std::make_unique<MprisPlayer>(MprisPlayer::Options{bus.address(), pinned});
        ASSERT_TRUE(p->ok()) << p->error();
        mpris = p.get();
        service = std::make_unique<MediaService>(ServiceConfig{}, std::move(p));
        std::string open = "open;media;127.0.0.1;bada phone:m;";
        service->onDiscovery(Peer{PHONE.address, 6633}, PHONE.address, open.data(), open.size());
        command("media.init");
    }

    FakeMprisPlayer& addPlayer(const std::string& suffix, const std::string& identity, bool trackList = false)
    {
        return addPlayer(suffix, identity, FakeMprisPlayer::Options{trackList, -1, 0, {}});
    }
    FakeMprisPlayer& addPlayer(const std::string& suffix, const std::string& identity,
                               const FakeMprisPlayer::Options& options)
    {
        players.push_back(std::make_unique<FakeMprisPlayer>(bus.address(), suffix, identity, options));
        EXPECT_TRUE(players.back()->ok()) << players.back()->why();
        return *players.back();
    }
    size_t pushedCount(const std::string& text) const
    {
        return static_cast<size_t>(std::count(pushed.begin(), pushed.end(), text));
    }

    // Runs the fake players and the service until cond() holds (at most `ms`);
    // what the service pushed meanwhile lands in `pushed`.
    bool pumpUntil(const std::function<bool()>& cond, int ms = 2000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            // The service's clock moves as the loop moves it, so held-back reports go out.
            auto now = std::chrono::steady_clock::now();
            long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - clockAt).count();
            if (ms > 0) {
                for (const Outgoing& o : service->tick(ms)) pushed.push_back(o.text);
                clockAt += std::chrono::milliseconds(ms);
            }
            for (auto& p : players) p->pump();
            for (const Outgoing& o : service->onPlayer()) pushed.push_back(o.text);
            if (cond()) return true;
            std::vector<pollfd> fds;
            for (auto& p : players)
                if (p->fd() >= 0) fds.push_back({p->fd(), POLLIN, 0});
            fds.push_back({mpris->pollSource().fd, POLLIN, 0});
            poll(fds.data(), fds.size(), 5);
        }
        return cond();
    }
    bool pushedText(const std::string& text)
    {
        return pumpUntil([&] { return std::find(pushed.begin(), pushed.end(), text) != pushed.end(); });
    }
    std::vector<std::string> command(const std::string& text)
    {
        std::vector<std::string> out;
        for (const Outgoing& o : service->onCommand(PHONE, PHONE.address, text.data(), text.size()))
            out.push_back(o.text);
        return out;
    }

    zimtest::PrivateBus bus;
    std::string pinned;
    std::vector<std::unique_ptr<FakeMprisPlayer>> players;
    MprisPlayer* mpris = nullptr;
    std::unique_ptr<MediaService> service;
    std::vector<std::string> pushed;
    std::chrono::steady_clock::time_point clockAt = std::chrono::steady_clock::now();
};

TEST_F(MprisTest, MediaCommandsBecomePlayerCalls)
{
    FakeMprisPlayer& player = addPlayer("fake", "Fake Player", true);
    player.setTrack(SONG);
    player.setVolume(0.5);
    player.setTracks({SONG, {"/t/2", "Second", {}, "", 1'000'000}});
    ASSERT_TRUE(pushedText("media.app Fake Player"));
    ASSERT_TRUE(pumpUntil([&] { return mpris->trackCount() == 2 && mpris->volume() == 50; }));
    EXPECT_EQ(command("media.get_shortlist 14"),
              std::vector<std::string>{"media.shortlist 1 The Lanterns - Harbour Lights\tSecond"});

    const struct {
        const char* command;
        const char* call;
    } rows[] = {
        {"media.play", "PlayPause"},
        {"media.next", "Next"},
        {"media.prev", "Previous"},
        {"media.add_pos 5", "Seek 5000000"},
        {"media.add_pos -6", "Seek 0"},           // at the start of the track a step back stops there
        {"media.add_pos 1e9", "Seek 200000000"},  // and a step forward at its end
        {"media.set_pos 50", "SetPosition /t/1 100000000"},
        {"media.set_pos 150", "SetPosition /t/1 200000000"},
        {"media.set_volume 42.5", "Set Volume 0.425"},
        {"media.set_volume 150", "Set Volume 1"},
        {"media.add_volume -5", "Set Volume 0.45"},
        {"media.set_shuffle -1", "Set Shuffle true"},
        {"media.set_repeat -1", "Set LoopStatus Playlist"},
        {"media.set_track 2", "GoTo /t/2"},
    };
    for (const auto& r : rows) {
        player.clearCalls();
        command(r.command);
        EXPECT_TRUE(pumpUntil([&] { return !player.calls().empty(); })) << r.command;
        EXPECT_EQ(player.calls(), std::vector<std::string>{r.call}) << r.command;
    }

    // A track without an id cannot be named in SetPosition: a relative seek instead.
    player.setTrack({"", "No Id", {}, "", 100'000'000});
    ASSERT_TRUE(pushedText("media.title No Id"));
    player.clearCalls();
    command("media.set_pos 50");
    EXPECT_TRUE(pumpUntil([&] { return !player.calls().empty(); }));
    EXPECT_EQ(player.calls(), std::vector<std::string>{"Seek 50000000"});
}

TEST_F(MprisTest, PlayerChangesBecomeReports)
{
    FakeMprisPlayer& player = addPlayer("fake", "Fake Player");
    ASSERT_TRUE(pushedText("media.app Fake Player"));

    const struct {
        const char* what;
        std::function<void()> change;
        const char* report;
    } rows[] = {
        {"artist and title", [&] { player.setTrack(SONG); }, "media.title The Lanterns - Harbour Lights"},
        {"title alone",
         [&] {
             player.setTrack({"/t/3", "Only A Title", {}, "", 0});
         },
         "media.title Only A Title"},
        {"no metadata but the URL",
         [&] {
             player.setTrack({"/t/4", "", {}, "file:///music/My%20Song.ogg", 120'000'000});
         },
         "media.title My Song.ogg"},
        {"seeked", [&] { player.seek(30'000'000); }, "media.pos 25.00 0:30 [1/1] 2:00"},
        {"playing", [&] { player.setStatus("Playing"); }, "media.speed 1.0"},
        {"paused", [&] { player.setStatus("Paused"); }, "media.speed 0"},
        {"volume", [&] { player.setVolume(0.3); }, "media.volume 30"},
        {"volume above 100 %", [&] { player.setVolume(1.3); }, "media.volume 100"},
        {"shuffle", [&] { player.setShuffle(true); }, "media.shuffle 1"},
        {"loop one track counts as repeat", [&] { player.setLoopStatus("Track"); }, "media.repeat 1"},
        {"loop off", [&] { player.setLoopStatus("None"); }, "media.repeat 0"},
        {"new name", [&] { player.setIdentity("Renamed"); }, "media.app Renamed"},
    };
    for (const auto& r : rows) {
        pushed.clear();
        r.change();
        EXPECT_TRUE(pushedText(r.report)) << r.what << "; pushed:\n" << testing::PrintToString(pushed);
    }
    // Without a track list the playlist window is the current title alone.
    EXPECT_EQ(command("media.get_shortlist 14"), std::vector<std::string>{"media.shortlist 1 My Song.ogg"});
    EXPECT_EQ(command("media.get_complete nolist").back(), "media.track 1");
}

TEST_F(MprisTest, PositionMovesOnTheServiceClockWhilePlaying)
{
    FakeMprisPlayer& player = addPlayer("fake", "Fake Player");
    player.setTrack(SONG);
    player.setStatus("Playing");
    player.seek(30'000'000);
    // Reports of a kind are coalesced: the one after the seek may come a moment later.
    auto has = [](const std::vector<std::string>& texts, const std::string& part) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
    };
    ASSERT_TRUE(pumpUntil([&] { return has(pushed, " 0:30 [1/1] 3:20"); })) << testing::PrintToString(pushed);
    // MPRIS does not signal progress: the service reports it each second itself.
    auto ticked = [&](long long ms) {
        std::vector<std::string> out;
        for (const Outgoing& o : service->tick(ms)) out.push_back(o.text);
        return out;
    };
    EXPECT_TRUE(has(ticked(1000), " 0:31 [1/1] 3:20"));
    pushed.clear();
    player.setStatus("Paused");
    ASSERT_TRUE(pushedText("media.speed 0"));
    ticked(PushPacer::INTERVAL_MS);  // what the pause itself held back
    EXPECT_TRUE(ticked(3000).empty()) << "no progress while paused";
}

TEST_F(MprisTest, PlayersComeAndGo)
{
    service->tick(PushPacer::INTERVAL_MS);  // the answer to the set-up's own init is a moment ago
    EXPECT_EQ(command("media.init"), std::vector<std::string>{"media.app no player"});
    EXPECT_TRUE(command("media.next").empty()) << "nothing to drive, nothing reported";
    // The whole state of no player: a blank line below its name, no "0:00 [1/1] 0:00".
    EXPECT_EQ(reportPosition(*mpris), "media.pos 0");

    FakeMprisPlayer& first = addPlayer("first", "First");
    ASSERT_TRUE(pushedText("media.app First"));
    first.setStatus("Paused");

    // A second player that starts playing takes over; when it quits, the first
    // is back. The log says each change of the player driven, and why.
    LogCapture log;
    FakeMprisPlayer& second = addPlayer("second.instance42", "Second");
    second.setStatus("Playing");
    ASSERT_TRUE(pushedText("media.app Second"));
    EXPECT_TRUE(mpris->playing());
    EXPECT_TRUE(log.has("driving Second (org.mpris.MediaPlayer2.second.instance42, :1.")) << log.text();
    EXPECT_TRUE(log.has("it started playing last")) << log.text();
    pushed.clear();  // the first's name was reported before
    second.quit();
    ASSERT_TRUE(pushedText("media.app First"));
    EXPECT_TRUE(log.has("Second (org.mpris.MediaPlayer2.second.instance42) quit; it was the player driven"))
        << log.text();
    EXPECT_TRUE(log.has("driving First (org.mpris.MediaPlayer2.first, :1.")) << log.text();
    first.quit();
    ASSERT_TRUE(pushedText("media.app no player"));
    EXPECT_TRUE(log.has("no player to drive: none on the bus")) << log.text();
    // And a player that starts again later is found again.
    addPlayer("first", "First again");
    EXPECT_TRUE(pushedText("media.app First again"));
}

// Two players on one bus signal on the same object path: only the driven one's
// signals count, its state alone is reported, commands reach it alone, and a
// switch gives the phones the new player's whole state, its name first.
TEST_F(MprisTest, TwoPlayersThePhoneSeesTheOneItDrives)
{
    FakeMprisPlayer& alpha = addPlayer("alpha", "Alpha");
    alpha.setTrack({"/a/1", "Alpha Song", {}, "", 100'000'000});
    alpha.setVolume(0.3);
    alpha.setStatus("Paused");
    ASSERT_TRUE(pumpUntil([&] { return mpris->appName() == "Alpha" && mpris->volume() == 30; }));
    FakeMprisPlayer* beta = nullptr;
    auto startBeta = [&] {
        beta = &addPlayer("beta", "Beta");
        beta->setTrack({"/b/1", "Beta Song", {}, "", 100'000'000});
        beta->setVolume(0.7);
        beta->setStatus("Playing");
    };
    auto seen = [&](const std::string& text) { return std::find(pushed.begin(), pushed.end(), text) != pushed.end(); };

    const struct {
        const char* what;
        std::function<void()> act;
        const char* driven;                    // appName() afterwards
        std::vector<std::string> firstPushed;  // the reports that begin what was pushed
        const char* neverPushed;               // a report of the undriven player, or nullptr
    } rows[] = {
        {"the playing one is driven", startBeta, "Beta", {"media.app Beta", "media.title Beta Song"}, nullptr},
        {"the other's volume is not the phone's", [&] { alpha.setVolume(0.1); }, "Beta", {}, "media.volume 10"},
        {"the other's title is not the phone's",
         [&] {
             alpha.setTrack({"/a/2", "Alpha Two", {}, "", 100'000'000});
         },
         "Beta",
         {},
         "media.title Alpha Two"},
        {"the driven one quits: the other's whole state",
         [&] { beta->quit(); },
         "Alpha",
         {"media.app Alpha", "media.title Alpha Two", "media.track 1", "media.pos 0.00 0:00 [1/1] 1:40",
          "media.speed 0", "media.volume 10"},
         nullptr},
        {"a player that starts playing takes over",
         startBeta,
         "Beta",
         {"media.app Beta", "media.title Beta Song", "media.track 1"},
         nullptr},
        {"so does one that starts while another plays",
         [&] { alpha.setStatus("Playing"); },
         "Alpha",
         {"media.app Alpha", "media.title Alpha Two"},
         nullptr},
        {"the other playing one's seek does not take over",
         [&] { beta->seek(5'000'000); },
         "Alpha",
         {},
         "media.app Beta"},
    };
    for (const auto& r : rows) {
        pushed.clear();
        r.act();
        EXPECT_TRUE(pumpUntil([&] { return mpris->appName() == r.driven && pushed.size() >= r.firstPushed.size(); }))
            << r.what << ": drives " << mpris->appName();
        if (r.neverPushed) pumpUntil([] { return false; }, 200);  // time for a stray report to arrive
        std::vector<std::string> head(
            pushed.begin(), pushed.begin() + static_cast<long>(std::min(pushed.size(), r.firstPushed.size())));
        EXPECT_EQ(head, r.firstPushed) << r.what << "; pushed:\n" << testing::PrintToString(pushed);
        if (r.neverPushed) {
            EXPECT_FALSE(seen(r.neverPushed)) << r.what << "; pushed:\n" << testing::PrintToString(pushed);
        }

        // A command reaches the driven player alone.
        FakeMprisPlayer& driven = std::string(r.driven) == "Alpha" ? alpha : *beta;
        for (auto& p : players) p->clearCalls();
        command("media.play");
        EXPECT_TRUE(pumpUntil([&] { return !driven.calls().empty(); })) << r.what;
        for (auto& p : players)
            EXPECT_EQ(p->calls(),
                      p.get() == &driven ? std::vector<std::string>{"PlayPause"} : std::vector<std::string>{})
                << r.what;
    }
    // What the phone is told on asking is the driven player's too (asked after a
    // quiet moment: reports of a kind go a few times a second).
    service->tick(PushPacer::INTERVAL_MS);
    const std::vector<std::string> complete = command("media.get_complete nolist");
    ASSERT_GE(complete.size(), 3u) << testing::PrintToString(complete);
    EXPECT_EQ(complete[2], "media.volume 10");
}

// Some players take their bus name before they publish their object, so the
// first questions to them fail: such a player is asked again and driven soon
// after it publishes, without anybody restarting the service.
TEST_F(MprisTest, APlayerThatPublishesLateIsDriven)
{
    FakeMprisPlayer::Options late;
    late.publishAfterMs = 300;
    auto named = std::chrono::steady_clock::now();
    FakeMprisPlayer& player = addPlayer("late", "Late Player", late);
    player.setTrack(SONG);
    player.setStatus("Playing");
    ASSERT_FALSE(player.published());
    // A bounded wait for the event, with room for a busy machine: 2 s from the name.
    ASSERT_TRUE(pumpUntil([&] { return mpris->appName() == "Late Player"; }, 2000))
        << "drives " << mpris->appName() << "; pushed:\n"
        << testing::PrintToString(pushed);
    std::printf(
        "driven %lld ms after taking its name\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - named).count()));
    EXPECT_TRUE(player.published());
    EXPECT_TRUE(pushedText("media.app Late Player"));
    EXPECT_TRUE(pushedText("media.title The Lanterns - Harbour Lights"));
    EXPECT_TRUE(mpris->playing());
    command("media.next");
    EXPECT_TRUE(pumpUntil([&] { return !player.calls().empty(); }));
    EXPECT_EQ(player.calls(), std::vector<std::string>{"Next"});
}

// A player may say HasTrackList=false and still answer on its TrackList
// interface (VLC does): what answers is what the phone sees.
TEST_F(MprisTest, ATrackListThatAnswersIsShownWhateverHasTrackListSays)
{
    const std::vector<FakeMprisPlayer::Track> six = {
        {"/t/1", "One", {}, "", 1'000'000},  {"/t/2", "Two", {}, "", 1'000'000},  {"/t/3", "Three", {}, "", 1'000'000},
        {"/t/4", "Four", {}, "", 1'000'000}, {"/t/5", "Five", {}, "", 1'000'000}, {"/t/6", "Six", {}, "", 1'000'000},
    };
    FakeMprisPlayer::Options denies;
    denies.trackList = true;
    denies.claimsTrackList = 0;
    FakeMprisPlayer& player = addPlayer("denies", "Denies", denies);
    player.setTracks(six);
    player.setTrack(six[2]);
    ASSERT_TRUE(pushedText("media.app Denies"));
    ASSERT_TRUE(pumpUntil([&] { return mpris->trackCount() == 6 && mpris->current() == 2; }))
        << mpris->trackCount() << " tracks";
    EXPECT_EQ(command("media.get_shortlist 14"),
              std::vector<std::string>{"media.shortlist 1 One\tTwo\tThree\tFour\tFive\tSix"});
    command("media.set_track 6");
    EXPECT_TRUE(pumpUntil([&] { return !player.calls().empty(); }));
    EXPECT_EQ(player.calls(), std::vector<std::string>{"GoTo /t/6"});
}

// One program that owns two names (VLC: vlc and vlc.instanceN) is one player:
// its changes are reported once, the phones are told its name once, and a
// command reaches it once.
TEST_F(MprisTest, OneConnectionWithTwoNamesIsOnePlayer)
{
    FakeMprisPlayer::Options twoNames;
    twoNames.moreNames = {"twice.instance4242"};
    FakeMprisPlayer& player = addPlayer("twice", "Twice", twoNames);
    player.setTrack(SONG);
    ASSERT_TRUE(pushedText("media.app Twice"));
    // The name driven, at every step of the way.
    std::set<std::string> driven;
    for (int i = 0; i < 6; ++i) {
        player.setStatus(i % 2 ? "Paused" : "Playing");
        player.setVolume(0.1 * (i + 1));
        ASSERT_TRUE(pumpUntil([&] {
            driven.insert(mpris->activeName());
            return std::fabs(mpris->volume() - 10.0 * (i + 1)) < 0.01;
        })) << i;
        // Past the reports' coalescing, so a second name's report would be seen.
        pumpUntil([&] { return driven.insert(mpris->activeName()), false; }, PushPacer::INTERVAL_MS + 50);
    }
    EXPECT_EQ(driven, std::set<std::string>{"org.mpris.MediaPlayer2.twice"});
    EXPECT_EQ(pushedCount("media.app Twice"), 1u) << testing::PrintToString(pushed);
    player.clearCalls();
    command("media.next");
    EXPECT_TRUE(pumpUntil([&] { return !player.calls().empty(); }));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(player.calls(), std::vector<std::string>{"Next"});
    pushed.clear();
    player.quit();
    ASSERT_TRUE(pushedText("media.app no player"));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(pushedCount("media.app no player"), 1u) << testing::PrintToString(pushed);
}

TEST(MprisPin, NamesOnePlayerOrEveryInstanceOfIt)
{
    const struct {
        const char* pin;
        const char* busName;
        bool matches;
    } rows[] = {
        {"mpv", "org.mpris.MediaPlayer2.mpv", true},
        {"mpv", "org.mpris.MediaPlayer2.mpv.instance25490", false},
        {"mpv", "org.mpris.MediaPlayer2.mpvx", false},
        {"mpv.*", "org.mpris.MediaPlayer2.mpv.instance25490", true},
        {"mpv.*", "org.mpris.MediaPlayer2.mpv", true},
        {"mpv.*", "org.mpris.MediaPlayer2.mpvx", false},
        {"mpv.*", "org.mpris.MediaPlayer2.mpv.instance", false},
        {"mpv.*", "org.mpris.MediaPlayer2.mpv.other", false},
        {"org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.vlc", true},
        {"vlc", "org.example.vlc", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MprisPlayer::pinMatches(r.pin, r.busName), r.matches) << r.pin << " / " << r.busName;
}

class PinnedMprisTest : public MprisTest {
protected:
    PinnedMprisTest() { pinned = "second.*"; }
};

TEST_F(PinnedMprisTest, APinnedPlayerIsTheOnlyOneDriven)
{
    FakeMprisPlayer& other = addPlayer("first", "First");
    other.setStatus("Playing");
    FakeMprisPlayer& mine = addPlayer("second.instance7", "Second");
    ASSERT_TRUE(pushedText("media.app Second"));
    command("media.next");
    ASSERT_TRUE(pumpUntil([&] { return !mine.calls().empty(); }));
    EXPECT_TRUE(other.calls().empty());
}

}  // namespace
