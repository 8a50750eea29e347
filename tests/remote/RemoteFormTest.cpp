// The remote-control form against scripted peers on loopback: what it sends
// for each control, key and report, and what each report shows.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/bApp.h"
#include "platform/app/AppRegistry.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/FrameBuffer.h"
#include "platform/graphics/Font.h"
#include "remote/DeviceIdentity.h"
#include "remote/ScreenDump.h"
#include "remote/myForm.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "tests/support/CiSkipGuard.h"
#include "tests/support/DeviceTest.h"
#include "tests/support/NetLab.h"
#include "tests/support/NetLoop.h"
#include "tests/support/ShoutingRelay.h"
#include "tests/support/TestPeer.h"
#include "tests/support/frames/FrameCheck.h"

using Osp::Base::String;
namespace fs = std::filesystem;

namespace {

const char* const SERVICE = "127.0.0.2";
const char* const STRANGER = "127.0.0.3";

// Every object the form looks for, without images: states and values are
// what these tests read.
const char* const SKIN =
    "text, text_app, 0, 0, 480, 40, 5, x\n"
    "text, text_title, 0, 40, 480, 80, 5, x\n"
    "text, text_pos, 0, 120, 480, 40, 5, x\n"
    "button, rerivov, 0, 20, 20, /Res/none.png\n"
    "button, play, 0, 100, 300, /Res/none.png\n"
    "button, prev, 0, 200, 300, /Res/none.png\n"
    "button, next, ffw, 300, 300, /Res/none.png\n"
    "button, shuffle, 0, 100, 400, /Res/none.png\n"
    "button, repeat, 0, 300, 400, /Res/none.png\n"
    "slider, pos, 240, 200, 400, 0, , \n"
    "slider, volume, 240, 450, 400, 0, , \n"
    "list, playlist, 0, 480, 480, 320, 10\n";

class RemoteFormTest : public zimtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        dir = scratch / "res";
        fs::create_directories(dir / "classic");
        std::ofstream(dir / "classic" / "skin.txt") << SKIN;
        auto& p = Osp::Device::profile();
        p.localAddress = "127.0.0.1";
        p.broadcastRedirect = SERVICE;
        p.serviceHost.clear();
        p.wifi = Osp::Device::WifiMode::ON;

        cmdPort = zimtest::freeUdpPort();
        service = std::make_unique<zimtest::TestPeer>(SERVICE, cmdPort);
        ASSERT_TRUE(service->ok());
        form = std::make_unique<myForm>();
        form->createSkin();
        // Each value set from outside waits out the sliders' refusal window.
        clock.advance(1000);
    }

    void TearDown() override
    {
        form.reset();
        service.reset();
        DeviceTest::TearDown();
    }

    // Opens the session as the discovery client would report it.
    void openSession(const char* event = "peer_open")
    {
        form->m_client.m_serverIP = String(SERVICE);
        form->m_client.m_serverPort = cmdPort;
        form->m_client.m_state = c4Client::STATE_CONNECTED;
        form->onCallback(String(event), &form->m_client, nullptr);
        ASSERT_TRUE(zimtest::pumpUntil([&] { return !service->texts().empty(); }));
        EXPECT_EQ(service->texts().back(), std::string("media.init ") + SERVICE);
        service->clear();
    }

    // What the form sent in answer to one action.
    std::vector<std::string> sentAfter(const std::function<void()>& action)
    {
        service->clear();
        action();
        zimtest::settle();
        return service->texts();
    }

    void report(zimtest::TestPeer& from, const std::string& line)
    {
        from.sendText("127.0.0.1", cmdPort, line);
        zimtest::settle();
    }

    bScreenText& title() { return *form->m_textTitle; }

    fs::path dir;
    int cmdPort = 0;
    std::unique_ptr<zimtest::TestPeer> service;
    std::unique_ptr<myForm> form;
};

TEST_F(RemoteFormTest, SkinObjectsAreFoundAndStartInTheSearchingState)
{
    ASSERT_TRUE(form->m_textApp && form->m_textTitle && form->m_textPos);
    ASSERT_TRUE(form->m_btnHome && form->m_btnPlay && form->m_btnPrev && form->m_btnNext);
    ASSERT_TRUE(form->m_btnShuffle && form->m_btnRepeat && form->m_sliderPos && form->m_sliderVolume);
    ASSERT_TRUE(form->m_playlist);
    EXPECT_EQ(form->m_textApp->text(), String("zimControl media"));
    EXPECT_EQ(title().text(), String("connecting WiFi\nsearching rerIVOV and player"));
    EXPECT_TRUE(form->m_textPos->text().StartsWith(String("see also: ")));
}

TEST_F(RemoteFormTest, EveryControlSendsItsCommand)
{
    openSession();
    struct Case {
        int id;
        std::string sent;
    };
    const Case cases[] = {
        {10, "media.play"},      {11, "media.prev"},           {12, "media.next"},          {13, "media.add_pos -6"},
        {14, "media.add_pos 5"}, {15, "media.set_shuffle -1"}, {16, "media.set_repeat -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sentAfter([&] { form->controlCommand(c.id); }), std::vector<std::string>{c.sent}) << c.id;

    form->m_sliderVolume->setValue(0.257f);
    EXPECT_EQ(sentAfter([&] { form->controlCommand(21); }), std::vector<std::string>{"media.set_volume 25.70"});
    form->m_sliderPos->setValue(1.0f);
    EXPECT_EQ(sentAfter([&] { form->controlCommand(20); }), std::vector<std::string>{"media.set_pos 100.00"});
    form->m_firstIndex = 40;
    form->m_playlist->setCurrent(3);
    EXPECT_EQ(sentAfter([&] { form->controlCommand(200); }), std::vector<std::string>{"media.set_track 43"});
    form->m_firstIndex = INT_MAX;  // as a service may report it
    EXPECT_EQ(sentAfter([&] { form->controlCommand(200); }), std::vector<std::string>{"media.set_track 2147483650"});
    EXPECT_TRUE(sentAfter([&] { form->controlCommand(100); }).empty());
}

TEST_F(RemoteFormTest, KeysSendOnPressOnly)
{
    openSession();
    using K = Osp::Ui::KeyCode;
    EXPECT_EQ(sentAfter([&] { form->keyEvent(KEY_PRESS, K::KEY_SIDE_UP); }),
              std::vector<std::string>{"media.add_volume 5"});
    EXPECT_EQ(sentAfter([&] { form->keyEvent(KEY_PRESS, K::KEY_SIDE_DOWN); }),
              std::vector<std::string>{"media.add_volume -5"});
    EXPECT_EQ(sentAfter([&] { form->keyEvent(KEY_PRESS, K::KEY_CAMERA); }), std::vector<std::string>{"media.play"});
    EXPECT_TRUE(sentAfter([&] { form->keyEvent(KEY_RELEASE, K::KEY_SIDE_UP); }).empty());
    EXPECT_TRUE(sentAfter([&] { form->keyEvent(KEY_LONGPRESS, K::KEY_SIDE_UP); }).empty());  // a long press
    EXPECT_TRUE(sentAfter([&] { form->keyEvent(KEY_LONGPRESS, K::KEY_CAMERA); }).empty());
    EXPECT_TRUE(sentAfter([&] { form->keyEvent(KEY_PRESS, K::KEY_OK); }).empty());
}

TEST_F(RemoteFormTest, ReportsChangeWhatIsShown)
{
    openSession();
    auto& f = *form;
    report(*service, "media.title Artist - Song");
    EXPECT_EQ(title().centre(), String("Artist\nSong"));
    report(*service, "media.pos 42.5 1:02 3:10");
    EXPECT_FLOAT_EQ(f.m_sliderPos->value(), 0.425f);
    EXPECT_EQ(f.m_textPos->text(), String(" 1:02 3:10"));  // the leading blank stays
    clock.advance(1000);
    report(*service, "media.pos 42.5");
    EXPECT_EQ(f.m_textPos->text(), String(""));
    report(*service, "media.volume 80");
    EXPECT_FLOAT_EQ(f.m_sliderVolume->value(), 0.8f);
    report(*service, "media.volume 1e300");
    EXPECT_TRUE(std::isfinite(f.m_sliderVolume->value()));

    struct Toggle {
        const char* line;
        bScreenButton* button;
        bool on;
    };
    const Toggle toggles[] = {
        {"media.speed 1.0", f.m_btnPlay, true},
        {"media.speed 0", f.m_btnPlay, false},
        {"media.shuffle 1", f.m_btnShuffle, true},
        {"media.shuffle -1", f.m_btnShuffle, false},
        {"media.repeat 2", f.m_btnRepeat, true},
        {"media.repeat x", f.m_btnRepeat, false},
        // Shuffle and repeat are whole numbers; only the speed is a fraction.
        {"media.shuffle 1", f.m_btnShuffle, true},
        {"media.shuffle 1.5", f.m_btnShuffle, false},
        {"media.repeat 1", f.m_btnRepeat, true},
        {"media.repeat 1.0", f.m_btnRepeat, false},
        {"media.speed 0", f.m_btnPlay, false},
        {"media.speed 0.5", f.m_btnPlay, true},
        {"media.speed 1", f.m_btnPlay, true},
        {"media.speed", f.m_btnPlay, true},
        {"MEDIA.SPEED 0", f.m_btnPlay, true},
        // The whole word must match: a longer or shorter one is no report.
        {"media.speeds 0", f.m_btnPlay, true},
        {"media.spee 0", f.m_btnPlay, true},
    };
    for (const Toggle& t : toggles) {
        report(*service, t.line);
        EXPECT_EQ(t.button->isOn(), t.on) << t.line;
    }

    report(*service, "media.title");
    EXPECT_EQ(title().text(), String(""));
}

// Players' titles arrive as UTF-8 and show as such; a peer that sends
// Latin-1 bytes still shows its accents.
TEST_F(RemoteFormTest, TitlesInUtf8AndLatin1)
{
    openSession();
    const struct {
        const char* line;
        std::u16string centre;
    } cases[] = {
        {"media.title Bj\xC3\xB6rk - J\xC3\xB3ga", u"Björk\nJóga"},
        {"media.title \xE5\x9D\x82\xE6\x9C\xAC - \xE6\x88\xA6\xE5\xA0\xB4", u"坂本\n戦場"},
        {"media.title Bj\xF6rk - J\xF3ga", u"Bj\u00F6rk\nJ\u00F3ga"},
    };
    for (const auto& c : cases) {
        report(*service, c.line);
        EXPECT_EQ(title().centre().Std(), c.centre) << c.line;
    }
    report(*service, "media.shortlist 0 \xD0\x9F\xD1\x91\xD1\x82\xD1\x80\tBj\xC3\xB6rk");
    ASSERT_EQ(form->m_playlist->count(), 2);
    EXPECT_EQ(form->m_playlist->item(0).Std(), u"Пётр");
    EXPECT_EQ(form->m_playlist->item(1).Std(), u"Bj\u00F6rk");
}

TEST_F(RemoteFormTest, AppTrackAndShortlistDriveThePlaylist)
{
    openSession();
    std::vector<std::string> sent = sentAfter([&] { report(*service, "media.app Player"); });
    EXPECT_EQ(sent, std::vector<std::string>{"media.get_complete nolist"});
    EXPECT_EQ(form->m_textApp->text(), String("Player"));
    EXPECT_TRUE(form->m_btnHome->isOn());

    sent = sentAfter([&] { report(*service, "media.track 43"); });
    EXPECT_EQ(sent, std::vector<std::string>{"media.get_shortlist 14"});
    EXPECT_EQ(form->m_currentTrack, 43);
    clock.advance(1000);  // requests are paced to one a second
    sent = sentAfter([&] { report(*service, "media.track x"); });
    EXPECT_EQ(sent, std::vector<std::string>{"media.get_shortlist 14"});
    EXPECT_EQ(form->m_currentTrack, 43);

    report(*service, "media.shortlist 40 a\tb\tc\td\te");
    ASSERT_EQ(form->m_playlist->count(), 5);
    EXPECT_EQ(form->m_playlist->item(0), String("a"));
    EXPECT_EQ(form->m_playlist->item(3), String("d"));
    EXPECT_EQ(form->m_playlist->item(4), String("e"));
    EXPECT_EQ(form->m_playlist->current(), 3);
    EXPECT_EQ(form->m_firstIndex, 40);

    report(*service, "media.shortlist 41");  // no second blank: not a shortlist
    EXPECT_EQ(form->m_playlist->count(), 5);
    EXPECT_EQ(form->m_firstIndex, 40);

    // A current row that does not fit an int marks no row.
    report(*service, "media.track -2147483648");
    report(*service, "media.shortlist 1 a\tb");
    ASSERT_EQ(form->m_playlist->count(), 2);
    EXPECT_EQ(form->m_playlist->current(), -1);

    sent = sentAfter([&] { report(*service, "media.connect"); });
    EXPECT_EQ(sent, std::vector<std::string>{"media.init"});
}

TEST_F(RemoteFormTest, CloseReportsAndTheHomeToggle)
{
    openSession();
    report(*service, "media.close");  // home button off: player reset, state text kept
    EXPECT_EQ(title().text(), String("connecting WiFi\nsearching rerIVOV and player"));
    report(*service, "media.app Player");
    report(*service, "media.close");
    EXPECT_EQ(title().text(), String("closed by rerIVOV service\npress rerIVOV button to reconnect"));

    // A closed session shows nothing of the player as still going.
    auto lit = [&] {
        std::vector<bool> on;
        for (bScreenButton* b : {form->m_btnHome, form->m_btnPlay, form->m_btnShuffle, form->m_btnRepeat})
            on.push_back(b->isOn());
        return on;
    };
    const std::vector<bool> allOff(4, false), allOn(4, true);
    for (const char* l : {"media.app Player", "media.speed 1", "media.shuffle 1", "media.repeat 1"})
        report(*service, l);
    EXPECT_EQ(lit(), allOn);
    report(*service, "media.close");
    EXPECT_EQ(lit(), allOff);
    for (const char* l : {"media.app Player", "media.speed 1", "media.shuffle 1", "media.repeat 1"})
        report(*service, l);

    form->controlCommand(2);  // connected: closed by the user
    EXPECT_EQ(title().text(), String("closed by user\npress rerIVOV button to reconnect"));
    EXPECT_FALSE(form->m_client.connected());
    EXPECT_EQ(lit(), allOff);

    zimtest::TestPeer discovery(SERVICE, 6633);
    ASSERT_TRUE(discovery.ok());
    form->m_client.init(6633);  // as the first tick does
    zimtest::settle();
    discovery.clear();
    form->controlCommand(2);  // not connected: searches again
    ASSERT_TRUE(zimtest::pumpUntil([&] { return !discovery.texts().empty(); }));
    EXPECT_EQ(discovery.texts().back(), "search;media;");
}

TEST_F(RemoteFormTest, ReportsFromOtherHostsAreDropped)
{
    openSession();
    zimtest::TestPeer stranger(STRANGER, zimtest::freeUdpPort());
    ASSERT_TRUE(stranger.ok());
    report(stranger, "media.title Evil - Twin");
    EXPECT_EQ(title().text(), String("connecting WiFi\nsearching rerIVOV and player"));
    report(*service, "media.title Good - Song");
    EXPECT_EQ(title().centre(), String("Good\nSong"));
}

// The service may answer from another socket than the one it confirmed: its
// host is what counts, and the form still sends to the confirmed port.
TEST_F(RemoteFormTest, ReportsFromAnotherPortOfTheServiceHostCount)
{
    openSession();
    zimtest::TestPeer secondSocket(SERVICE, zimtest::freeUdpPort());
    ASSERT_TRUE(secondSocket.ok());
    report(secondSocket, "media.title Other - Port");
    EXPECT_EQ(title().centre(), String("Other\nPort"));
    EXPECT_EQ(sentAfter([&] { form->controlCommand(myForm::ID_NEXT); }), std::vector<std::string>{"media.next"});
    EXPECT_TRUE(secondSocket.texts().empty());
}

TEST_F(RemoteFormTest, PeerCloseClosesTheCommandPort)
{
    openSession();
    form->m_searchDelay = 3;
    form->onCallback(String("PEER_CLOSE"), &form->m_client, nullptr);
    EXPECT_EQ(form->m_searchDelay, -1);
    EXPECT_FALSE(form->m_cmdPort.opened());
    EXPECT_EQ(title().text(), String("closed by rerIVOV service\npress rerIVOV button to reconnect"));
    // A second open reopens the port and announces the form again.
    openSession();
}

TEST_F(RemoteFormTest, EventNamesMatchWithoutCase)
{
    zimtest::ShoutingRelay<myForm> shouter(form.get());
    openSession("Peer_Open");
    form->m_cmdPort.setCallback(&shouter);
    report(*service, "media.title Loud - Song");
    EXPECT_EQ(title().centre(), String("Loud\nSong"));
    form->m_cmdPort.setCallback(nullptr);
}

TEST_F(RemoteFormTest, BoxesAskTheirQuestionsAndWifiDiscoveryStartsWhatever)
{
    bApp shell;  // the boxes and resource texts come from the application
    using Osp::Device::BoxAnswer;
    struct Case {
        BoxAnswer answer;
        long long waited;
        bool switchedOn;
    };
    const Case cases[] = {
        {BoxAnswer::YES, 0, true},
        {BoxAnswer::NO, 0, false},
        {BoxAnswer::TIMEOUT, 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto& p = Osp::Device::profile();
        p.headless = true;  // the box answers by the profile's policy
        p.wifi = Osp::Device::WifiMode::OFF_ACTIVATABLE;
        p.boxAnswer = c.answer;
        form = std::make_unique<myForm>();
        form->createSkin();
        Osp::Base::Runtime::Timer timer;
        long long start = clock.nowMs();
        ::testing::internal::CaptureStderr();
        form->timerEvent(timer);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("msgbox: title=\"WiFi\" text=\"Q_WIFI\" style=4"), std::string::npos) << err;
        EXPECT_GE(clock.nowMs() - start, c.waited);
        EXPECT_LT(clock.nowMs() - start, c.waited + 50);
        EXPECT_EQ(form->m_client.m_wifiSwitchedOn, c.switchedOn);
        EXPECT_EQ(form->m_client.m_udpPort, 6633);
        EXPECT_EQ(form->m_searchDelay, 4);
    }

    // The quit box: its own title and text, and it gives up after two seconds.
    Osp::Device::profile().boxAnswer = BoxAnswer::TIMEOUT;
    long long start = clock.nowMs();
    ::testing::internal::CaptureStderr();
    form->controlCommand(myForm::ID_QUIT);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("msgbox: title=\"zimControl\" text=\"Q_QUIT\" style=4 result=0"), std::string::npos) << err;
    EXPECT_GE(clock.nowMs() - start, 2000);
    EXPECT_LT(clock.nowMs() - start, 2050);
    form.reset();
}

TEST_F(RemoteFormTest, TouchesAndHeldButtonsSendThroughTheScreen)
{
    // The shipped skin: its buttons have images, so they can be hit.
    Osp::Device::profile().resDir = std::string(ZIM_SOURCE_DIR) + "/res";
    form = std::make_unique<myForm>();
    form->createSkin();
    form->m_started = true;  // past the first tick: no discovery here
    form->m_searchDelay = -1;
    openSession();
    const int nx = form->m_btnNext->x(), ny = form->m_btnNext->y();
    const Osp::Ui::TouchEventInfo info;
    Osp::Base::Runtime::Timer timer;
    auto touch = [&](int kind, int x, int y) { return sentAfter([&] { form->touchEvent(kind, info, x, y); }); };
    auto tick = [&] { return sentAfter([&] { form->timerEvent(timer); }); };
    using Sent = std::vector<std::string>;

    EXPECT_EQ(touch(TOUCH_PRESS, -50, -50), Sent{});  // nothing there
    EXPECT_EQ(touch(TOUCH_RELEASE, -50, -50), Sent{});
    EXPECT_EQ(touch(TOUCH_PRESS, nx, ny), Sent{});
    EXPECT_EQ(touch(TOUCH_RELEASE, nx, ny), Sent{"media.next"});

    // Held past the long press, the button answers its second id on every tick.
    EXPECT_EQ(touch(TOUCH_PRESS, nx, ny), Sent{});
    EXPECT_EQ(tick(), Sent{});
    clock.advance(600);
    EXPECT_EQ(tick(), Sent{"media.add_pos 5"});
    EXPECT_EQ(tick(), Sent{"media.add_pos 5"});
    EXPECT_EQ(touch(TOUCH_RELEASE, nx, ny), Sent{});
    EXPECT_EQ(tick(), Sent{});
}

// The playlist (rows of 32 px from y 480) plays a row on a tap, not at the
// press; a swipe asks the service for the window it scrolled to; an empty
// row sends nothing.
TEST_F(RemoteFormTest, PlaylistTapPlaysAndSwipeAsksForTheWindow)
{
    openSession();
    report(*service, "media.track 43");
    report(*service, "media.shortlist 40 a\tb\tc\td\te");
    const Osp::Ui::TouchEventInfo info;
    auto touch = [&](int kind, int y) { return sentAfter([&] { form->touchEvent(kind, info, 100, y); }); };
    using Sent = std::vector<std::string>;

    EXPECT_EQ(touch(TOUCH_PRESS, 490), Sent{});
    EXPECT_EQ(touch(TOUCH_RELEASE, 492), Sent{"media.set_track 40"});
    EXPECT_EQ(touch(TOUCH_PRESS, 650), Sent{});  // row 5: empty
    EXPECT_EQ(touch(TOUCH_RELEASE, 650), Sent{});
    EXPECT_EQ(form->m_playlist->current(), 0) << "the highlight stays";

    // Up by two rows and then one more: windows from track 42, then 43.
    EXPECT_EQ(touch(TOUCH_PRESS, 700), Sent{});
    EXPECT_EQ(touch(TOUCH_MOVE, 690), Sent{});  // within the slop
    EXPECT_EQ(touch(TOUCH_MOVE, 630), Sent{"media.get_shortlist 14 42"});
    EXPECT_EQ(touch(TOUCH_MOVE, 600), Sent{"media.get_shortlist 14 43"});
    EXPECT_EQ(touch(TOUCH_RELEASE, 600), Sent{}) << "a swipe plays nothing";
    report(*service, "media.shortlist 43 d\te\tf");
    EXPECT_EQ(form->m_playlist->item(0), String("d"));
    EXPECT_EQ(touch(TOUCH_PRESS, 530), Sent{});
    EXPECT_EQ(touch(TOUCH_RELEASE, 530), Sent{"media.set_track 44"});
    // Down past the start: the window from the first track, and no further.
    EXPECT_EQ(touch(TOUCH_PRESS, 490), Sent{});
    EXPECT_EQ(touch(TOUCH_MOVE, 790), Sent{"media.get_shortlist 14 34"});
    report(*service, "media.shortlist 1 x\ty");
    EXPECT_EQ(touch(TOUCH_MOVE, 800), Sent{});
    EXPECT_EQ(touch(TOUCH_RELEASE, 800), Sent{});
}

// When the timer sends searches: the first on the sixth tick, then every
// second for ten more and every 5 s after that while the screen says it is
// searching; none while an open request waits (the client itself searches
// again when one goes unanswered for 3 s) and none once connected or closed.
TEST_F(RemoteFormTest, SearchSchedule)
{
    using Times = std::vector<long long>;
    struct Case {
        const char* what;
        bool offer, confirm;
        std::function<void(zimtest::TestPeer&)> at2s;
        Times searches;  // ms after the timer started
    };
    const Case cases[] = {
        {"nobody answers",
         false,
         false,
         nullptr,
         {600, 1600, 2600, 3600, 4600, 5600, 6600, 7600, 8600, 9600, 10600, 15600}},
        {"offers, never confirms", true, false, nullptr, {600, 3600, 6600, 9600, 12600, 15600}},
        {"connected", true, true, nullptr, {600}},
        {"closed by the user", true, true, [&](zimtest::TestPeer&) { form->controlCommand(myForm::ID_HOME); }, {600}},
        {"closed by the service",
         true,
         true,
         [](zimtest::TestPeer& d) { d.sendText("127.0.0.1", myForm::DISCOVERY_PORT, "close;media;"); },
         {600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        zimtest::TestPeer discovery(SERVICE, myForm::DISCOVERY_PORT);
        ASSERT_TRUE(discovery.ok());
        discovery.offerOnSearch = c.offer;
        discovery.confirmOnOpen = c.confirm;
        discovery.sessionPort = std::to_string(cmdPort);
        form->setTimer(100);
        Times searches;
        size_t seen = 0;
        for (long long t = 100; t <= 16000; t += 100) {
            clock.advance(100);
            zimtest::settle();
            if (t == 2000 && c.at2s) {
                c.at2s(discovery);
                zimtest::settle();
            }
            for (; seen < discovery.received().size(); ++seen)
                if (discovery.received()[seen].text() == "search;media;") searches.push_back(t);
        }
        EXPECT_EQ(searches, c.searches);
    }
}

// A service that answers every request with "media.app" and "media.track",
// at once: each request goes out at most once a second, and keeps going.
TEST_F(RemoteFormTest, ReportsThatAskAgainArePacedToOneRequestASecond)
{
    openSession();
    form->setTimer(100);
    std::map<std::string, std::vector<long long>> sent;
    const long long start = clock.nowMs();
    report(*service, "media.app Player");
    size_t seen = 0;
    for (int step = 0; step < 100; ++step) {
        for (; seen < service->received().size(); ++seen) {
            const std::string t = service->received()[seen].text();
            if (t != "media.get_complete nolist" && t != "media.get_shortlist 14") continue;
            sent[t].push_back(clock.nowMs() - start);
            service->reply("media.app Player");
            service->reply("media.track 3");
        }
        clock.advance(50);
        ASSERT_TRUE(zimtest::settle()) << "request loop";
    }
    for (const auto& [request, times] : sent) {
        SCOPED_TRACE(request);
        EXPECT_GE(times.size(), 5u);  // nothing lost: one each second of the 5
        EXPECT_LE(times.size(), 6u);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 1000);
    }
    EXPECT_EQ(sent.size(), 2u);
}

// A datagram socket of a lab host (10.x inside a throwaway namespace) and the
// texts that reach it within a short wait.
struct LabSocket {
    int fd = -1;
    LabSocket(const char* address, int port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) close();
    }
    ~LabSocket() { close(); }
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool sendText(const char* address, int port, const std::string& text)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        const std::string bytes = text + std::string(1, '\0');
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
               static_cast<ssize_t>(bytes.size());
    }
    std::vector<std::string> texts(int waitMs = 300)
    {
        std::vector<std::string> out;
        char buf[2048];
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, out.empty() ? waitMs : 20) > 0; p.revents = 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0) break;
            out.emplace_back(buf, strnlen(buf, static_cast<size_t>(n)));
        }
        return out;
    }
};

// The service's process is gone: its port answers with ICMP port-unreachable,
// which the command port takes from its error queue and the form turns into
// "closed by rerIVOV service". On loopback the phone's port (bound to any
// address on the session's port number) would take the datagram itself, so
// phone and service are two hosts of a throwaway network here.
TEST_F(RemoteFormTest, AServiceThatIsGoneShowsClosedByTheService)
{
    zimtest::NetLab lab;
    if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
    const std::string phone = lab.addHost(), pc = lab.addHost();
    ASSERT_TRUE(lab.link(phone, "10.97.0.2/24", pc, "10.97.0.1/24")) << lab.lastError();
    const char* const pcAddress = "10.97.0.1";
    Osp::Device::profile().localAddress = "10.97.0.2";
    Osp::Device::profile().broadcastRedirect = pcAddress;
    std::unique_ptr<LabSocket> discovery, gone;
    ASSERT_TRUE(lab.runIn(pc, [&] {
        discovery = std::make_unique<LabSocket>(pcAddress, myForm::DISCOVERY_PORT);
        gone = std::make_unique<LabSocket>(pcAddress, cmdPort);
    }));
    ASSERT_TRUE(discovery->fd >= 0 && gone->fd >= 0);
    ASSERT_TRUE(lab.runIn(phone, [&] {
        form->m_client.m_serverIP = String(pcAddress);
        form->m_client.m_serverPort = cmdPort;
        form->m_client.m_state = c4Client::STATE_CONNECTED;
        form->onCallback(String("peer_open"), &form->m_client, nullptr);
        form->m_client.setCallback(form.get());  // as on the first tick
        form->m_client.init(myForm::DISCOVERY_PORT);
    }));
    EXPECT_EQ(gone->texts(), std::vector<std::string>{std::string("media.init ") + pcAddress});
    gone->close();
    form->controlCommand(myForm::ID_NEXT);
    ASSERT_TRUE(zimtest::pumpUntil([&] { return !form->m_cmdPort.opened(); }));
    EXPECT_EQ(title().text(), String("closed by rerIVOV service\npress rerIVOV button to reconnect"));
    EXPECT_EQ(form->m_client.m_state, c4Client::STATE_SEARCHING);
    discovery->texts(0);
    form->controlCommand(myForm::ID_HOME);  // the way back once the service is
    zimtest::settle();
    EXPECT_EQ(discovery->texts(), std::vector<std::string>{"search;media;"});
}

// A phone with two addresses on its one network: the service answers to the
// second (the address it knows the phone by), not to the one the route picks.
TEST_F(RemoteFormTest, ReportsToASecondAddressOfThePhoneArrive)
{
    zimtest::NetLab lab;
    if (!lab.usable()) GTEST_SKIP() << lab.skipReason();
    const std::string phone = lab.addHost(), pc = lab.addHost();
    ASSERT_TRUE(lab.link(phone, "10.98.0.2/24", pc, "10.98.0.1/24")) << lab.lastError();
    ASSERT_TRUE(lab.ip(phone, {"addr", "add", "10.98.0.3/24", "dev", "veth0a"})) << lab.lastError();
    const char* const pcAddress = "10.98.0.1";
    Osp::Device::profile().localAddress = "10.98.0.2";
    Osp::Device::profile().broadcastRedirect = pcAddress;
    std::unique_ptr<LabSocket> service, second;
    ASSERT_TRUE(lab.runIn(pc, [&] {
        service = std::make_unique<LabSocket>(pcAddress, cmdPort);
        second = std::make_unique<LabSocket>(pcAddress, 0);
    }));
    ASSERT_TRUE(lab.runIn(phone, [&] {
        form->m_client.m_serverIP = String(pcAddress);
        form->m_client.m_serverPort = cmdPort;
        form->m_client.m_state = c4Client::STATE_CONNECTED;
        form->onCallback(String("peer_open"), &form->m_client, nullptr);
    }));
    EXPECT_EQ(service->texts(), std::vector<std::string>{std::string("media.init ") + pcAddress});
    const struct {
        LabSocket* from;
        const char* report;
        const char* shown;
    } cases[] = {
        {service.get(), "media.title One - Two", "One\nTwo"},
        {second.get(), "media.title Three - Four", "Three\nFour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        ASSERT_TRUE(c.from->sendText("10.98.0.3", cmdPort, c.report));
        EXPECT_TRUE(zimtest::pumpUntil([&] { return title().centre() == String(c.shown); }));
    }
}

// The user's service host (launcher option, else the setting) gets every
// search; the last service that confirmed gets the first; a confirmed
// session's service is remembered for the next start.
TEST_F(RemoteFormTest, SearchesAlsoAskTheUsersHostAndTheLastOneThatConfirmed)
{
    struct Case {
        const char* option;
        const char* setting;
        bool userHostAsked;
    };
    const Case cases[] = {
        {"", STRANGER, true},
        {STRANGER, "127.0.0.5", true},  // the option wins
        {"", "127.0.0", false},         // not an address: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " / " + c.setting);
        TearDown();
        SetUp();
        Osp::App::AppRegistry registry;  // outlives the shell, which saves into it
        bApp shell;
        shell.OnAppInitializing(registry);
        shell.regSetS(String("service-host"), String(c.setting));
        shell.regSetS(String("last-service-host"), String("127.0.0.4"));
        Osp::Device::profile().serviceHost = c.option;
        zimtest::TestPeer discovery(SERVICE, myForm::DISCOVERY_PORT), user(STRANGER, myForm::DISCOVERY_PORT),
            last("127.0.0.4", myForm::DISCOVERY_PORT), other("127.0.0.5", myForm::DISCOVERY_PORT);
        ASSERT_TRUE(discovery.ok() && user.ok() && last.ok() && other.ok());
        form->setTimer(100);
        clock.advance(600);
        zimtest::settle();
        clock.advance(myForm::FAST_SEARCH_TICKS * 100);  // the second search
        zimtest::settle();
        using Texts = std::vector<std::string>;
        const Texts twice{"search;media;", "search;media;"};
        EXPECT_EQ(discovery.texts(), (Texts{"whois;", "search;media;", "search;media;"}));
        EXPECT_EQ(user.texts(), c.userHostAsked ? twice : Texts{});
        EXPECT_EQ(last.texts(), Texts{"search;media;"});
        EXPECT_TRUE(other.texts().empty());

        discovery.offerOnSearch = discovery.confirmOnOpen = true;
        discovery.sessionPort = std::to_string(cmdPort);
        clock.advance(5000);
        zimtest::settle();
        ASSERT_TRUE(form->m_client.connected());
        EXPECT_EQ(shell.regGetS(String("last-service-host"), String()), String(SERVICE));
        form.reset();  // before the shell it reports to
    }
}

// A device without a MAC of its own: the remote makes a random, locally
// administered one at first start, keeps it in the registry and names itself
// by it from then on; a device MAC is used as it is.
TEST_F(RemoteFormTest, ARemoteWithoutADeviceMacMakesItsOwnAndKeepsIt)
{
    auto openRequestMac = [&](bApp&) {
        form = std::make_unique<myForm>();
        form->createSkin();
        zimtest::TestPeer discovery(SERVICE, myForm::DISCOVERY_PORT);
        EXPECT_TRUE(discovery.ok());
        discovery.offerOnSearch = true;
        form->setTimer(100);
        clock.advance(600);
        zimtest::settle();
        clock.advance(1000);
        zimtest::settle();
        form.reset();
        for (std::string t : discovery.texts()) {
            t = t.substr(0, t.find('\0'));  // the open line (our remote's keys follow on a line of their own)
            const std::string head = std::string("open;media;") + SERVICE + ";bada phone:";
            if (t.compare(0, head.size(), head) == 0) return t.substr(head.size(), t.size() - head.size() - 1);
        }
        return std::string("(no open request)");
    };
    form.reset();
    std::string first;
    {
        Osp::Device::profile().macAddress.clear();
        Osp::App::AppRegistry registry;
        bApp shell;
        shell.OnAppInitializing(registry);
        first = openRequestMac(shell);
        ASSERT_EQ(first.size(), 17u) << first;
        EXPECT_TRUE(DeviceIdentity::isMacText(String(first.c_str()))) << first;
        const unsigned octet = static_cast<unsigned>(std::stoul(first.substr(0, 2), nullptr, 16));
        EXPECT_EQ(octet & 3u, 2u) << "locally administered, unicast: " << first;
        EXPECT_EQ(shell.regGetS(String(DeviceIdentity::SETTING_MAC), String()).ToLatin1(), first);
        EXPECT_EQ(openRequestMac(shell), first) << "the same at the next start";
        shell.OnAppTerminating(registry);
    }
    {
        // Another install (a registry of its own) names itself otherwise.
        TearDown();
        SetUp();
        form.reset();
        Osp::Device::profile().macAddress.clear();
        Osp::App::AppRegistry registry;
        bApp shell;
        shell.OnAppInitializing(registry);
        EXPECT_NE(openRequestMac(shell), first);
        Osp::Device::profile().macAddress = "0a:0b:0c:0d:0e:0f";
        EXPECT_EQ(openRequestMac(shell), "0a:0b:0c:0d:0e:0f");
    }
    EXPECT_EQ(DeviceIdentity::randomMac(0xFFFFFFFFFFFFFFFFull), String("fe:ff:ff:ff:ff:ff"));
    EXPECT_EQ(DeviceIdentity::randomMac(0x0000050403020100ull), String("02:01:02:03:04:05"));
    for (const char* bad : {"", "02:00:00:00:00", "02:00:00:00:00:0g", "02-00-00-00-00-01", "02:00:00:00:00:011"})
        EXPECT_FALSE(DeviceIdentity::isMacText(String(bad))) << bad;
}

// A service that holds the open request for its owner says so: the screen
// tells the user to wait while searching goes on; after the owner's Deny it
// says so and asks no more until the user taps rerIVOV. Such words from a
// host no open request went to change nothing.
TEST_F(RemoteFormTest, WaitingAndDeniedAreShown)
{
    zimtest::TestPeer discovery(SERVICE, myForm::DISCOVERY_PORT), stranger(STRANGER, myForm::DISCOVERY_PORT);
    ASSERT_TRUE(discovery.ok() && stranger.ok());
    discovery.offerOnSearch = true;
    const String searching("connecting WiFi\nsearching rerIVOV and player");
    form->setTimer(100);
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 100) {
            clock.advance(100);
            zimtest::settle();
        }
    };
    run(800);
    stranger.sendText("127.0.0.1", myForm::DISCOVERY_PORT, std::string("denied;media;") + STRANGER + ";");
    zimtest::settle();
    EXPECT_EQ(title().text(), searching) << "not from a host asked";

    discovery.answerOnOpen = std::string("wait;media;") + SERVICE + ";";
    run(1500);
    EXPECT_EQ(title().text(), String("waiting for approval on the PC"));
    discovery.clear();
    run(6000);
    size_t opens = 0;
    for (const std::string& t : discovery.texts()) opens += t.rfind("open;media;", 0) == 0;
    EXPECT_GE(opens, 2u) << "still asking while it waits";

    discovery.answerOnOpen = std::string("denied;media;") + SERVICE + ";";
    run(6000);
    EXPECT_EQ(title().text(), String("not allowed on this PC"));
    discovery.clear();
    run(30000);
    EXPECT_TRUE(discovery.texts().empty()) << "no more asking after the owner's no";

    // The owner approves; the user taps rerIVOV.
    discovery.answerOnOpen.clear();
    discovery.confirmOnOpen = true;
    discovery.sessionPort = std::to_string(cmdPort);
    form->controlCommand(myForm::ID_HOME);
    EXPECT_EQ(title().text(), searching);
    run(3000);
    EXPECT_TRUE(form->m_client.connected());
}

TEST_F(RemoteFormTest, ScreenDumpDescribesEveryObject)
{
    std::string dump = describeScreen(*form);
    EXPECT_NE(dump.find("\"kind\": \"list\", \"id\": 200"), std::string::npos);
    EXPECT_NE(dump.find("\"centre\": \"\""), std::string::npos);
    EXPECT_NE(dump.find("\"text\": \"connecting WiFi\\nsearching rerIVOV and player\""), std::string::npos);
}

}  // namespace

namespace {

class ShippedSkinTest : public zimtest::DeviceTest {};

TEST_F(ShippedSkinTest, HoldsEveryObjectTheFormUses)
{
    Osp::Device::profile().resDir = std::string(ZIM_SOURCE_DIR) + "/res";
    myForm form;
    form.createSkin();
    EXPECT_TRUE(form.m_textApp && form.m_textTitle && form.m_textPos && form.m_playlist);
    EXPECT_TRUE(form.m_btnHome && form.m_btnPlay && form.m_btnPrev && form.m_btnNext && form.m_btnShuffle &&
                form.m_btnRepeat);
    EXPECT_TRUE(form.m_sliderPos && form.m_sliderVolume);
    for (int id : {myForm::ID_QUIT, myForm::ID_REV, myForm::ID_FFW}) EXPECT_NE(form.getButton(id), nullptr) << id;
    EXPECT_EQ(form.m_btnNext->longPressId(), myForm::ID_FFW);
    // Every button can be touched: its normal image loaded.
    for (int i = 0; i < form.count(); ++i) {
        if (auto* b = dynamic_cast<bScreenButton*>(form.object(i))) {
            EXPECT_TRUE(b->image(0).valid()) << b->id();
        }
    }
}

}  // namespace

namespace {

// The shipped skin painted with the test font, as the user sees it: after
// each report and the next tick, every region of the frame must match what
// the screen dump says.
class RemoteScreenTest : public RemoteFormTest {
protected:
    void SetUp() override
    {
        RemoteFormTest::SetUp();
        Osp::Graphics::Font::UseTestMetrics(true);
        Osp::Device::profile().resDir = res;
        form = std::make_unique<myForm>();
        form->createSkin();
        form->m_started = true;  // past the first tick: no discovery here
        form->m_searchDelay = -1;
        clock.advance(1000);
    }
    void TearDown() override
    {
        RemoteFormTest::TearDown();
        Osp::Graphics::Font::UseTestMetrics(false);
    }

    // One timer tick, the draw it asks for, and what the frame then gets wrong.
    std::vector<std::string> afterTick()
    {
        const zimtest::Frame before = zimtest::screenFrame();
        const uint64_t presented = Osp::Device::screenBuffer().presented;
        Osp::Base::Runtime::Timer timer;
        form->timerEvent(timer);
        zimtest::settle();
        const zimtest::Frame after = zimtest::screenFrame();
        std::vector<std::string> wrong =
            zimtest::frameMismatches(after, describeScreen(*form), res + "/classic/skin.txt", res);
        if (zimtest::differingPixels(before, after) > 0 && Osp::Device::screenBuffer().presented == presented)
            wrong.push_back("painted but never presented");
        return wrong;
    }

    // A connected player with every kind of object showing something.
    void connect()
    {
        openSession();
        for (const char* line : {"media.app Player", "media.title Artist - Song", "media.pos 42.5 1:02 3:10",
                                 "media.volume 80", "media.speed 1", "media.shuffle 1", "media.track 43",
                                 "media.shortlist 40 Intro\tSecond song\tThird\tA longer fourth title\tLast"})
            report(*service, line);
    }

    const std::string res = std::string(ZIM_SOURCE_DIR) + "/res";
    using Mismatches = std::vector<std::string>;
};

TEST_F(RemoteScreenTest, EveryRegionShowsTheDumpedState)
{
    EXPECT_EQ(afterTick(), Mismatches{}) << "searching";
    connect();
    EXPECT_EQ(afterTick(), Mismatches{}) << "connected";
    EXPECT_EQ(form->m_playlist->current(), 3);

    // A shorter title, a later position, another row and the play button off:
    // nothing of the earlier frame may stay.
    for (const char* line : {"media.title A - B", "media.pos 90 3:01 3:10", "media.track 41", "media.speed 0",
                             "media.shortlist 40 One\tTwo"}) {
        clock.advance(1000);  // past the sliders' refusal of outside values
        report(*service, line);
        EXPECT_EQ(afterTick(), Mismatches{}) << line;
    }

    form->controlCommand(myForm::ID_HOME);  // closed by the user: the player display resets
    EXPECT_EQ(afterTick(), Mismatches{}) << "closed";
}

TEST_F(RemoteScreenTest, TheConnectedFrameMatchesTheGoldenFrame)
{
    connect();
    ASSERT_EQ(afterTick(), Mismatches{});
    const zimtest::Frame frame = zimtest::screenFrame();
    const std::string golden = std::string(ZIM_SOURCE_DIR) + "/tests/remote/connected-frame.png";
    // `make golden` rewrites the file after a deliberate change of the skin's look.
    if (std::getenv("ZIM_UPDATE_GOLDEN")) {
        ASSERT_TRUE(zimtest::writePng(golden, frame));
        GTEST_SKIP() << zimtest::NOT_APPLICABLE << "golden frame written: " << golden;
    }
    const zimtest::Frame expected = zimtest::readPng(golden);
    ASSERT_TRUE(expected.valid()) << golden << " is missing; `make golden` writes it";
    // Compared exactly: the painting is integer arithmetic and the test font's
    // glyphs are plain boxes, so nothing depends on the machine.
    EXPECT_EQ(zimtest::differingPixels(frame, expected), 0u);
}

}  // namespace

namespace {

// A service whose datagrams get lost as each case says: it answers the
// remote's requests, pushes a position report every second, and changes the
// track at 3 s. `lost` picks which of its sends (or which received requests)
// vanish: the word and how many of that word came before.
struct LossyService {
    using Lost = std::function<bool(const std::string& word, int nth)>;
    LossyService(zimtest::TestPeer& p, int to, Lost l) : peer(p), port(to), lost(std::move(l)) {}
    zimtest::TestPeer& peer;
    int port;  // the remote's command port
    Lost lost;
    int track = 3;
    std::map<std::string, int> count;
    std::map<std::string, int> requests;

    bool drops(const std::string& text)
    {
        const std::string word = text.substr(0, text.find(' '));
        return lost(word, count[word]++);
    }
    void send(const std::string& text)
    {
        if (!drops(text)) peer.sendText("127.0.0.1", port, text);
    }
    std::string title() const { return track == 3 ? "Old - Song" : "New - Song"; }
    std::string position() const { return "media.pos 10.00 0:01 [" + std::to_string(track) + "/10] 3:10"; }
    void answer(const std::string& request)
    {
        const std::string word = request.substr(0, request.find(' '));
        ++requests[word];
        if (drops(request)) return;
        if (word == "media.init") send("media.app Player");
        if (word == "media.get_complete") {
            for (const std::string& r : {"media.title " + title(), position(), "media.track " + std::to_string(track)})
                send(r);
        }
        if (word == "media.get_shortlist") send("media.shortlist 1 a\tb\tc\td");
    }
    void changeTrack()
    {
        track = 4;
        send("media.title " + title());
        send("media.track 4");
    }
};

}  // namespace

// Each message of the protocol goes once; the remote asks again for what a
// lost one leaves missing, and the screen is right within a few seconds.
TEST_F(RemoteFormTest, ALostInitAppOrTitleIsAskedForAgain)
{
    using Lost = LossyService::Lost;
    const struct Case {
        const char* what;
        Lost lost;
    } cases[] = {
        {"nothing lost", [](const std::string&, int) { return false; }},
        {"the first media.init", [](const std::string& w, int n) { return w == "media.init" && n == 0; }},
        {"the first media.app", [](const std::string& w, int n) { return w == "media.app" && n == 0; }},
        {"the first title", [](const std::string& w, int n) { return w == "media.title" && n == 0; }},
        {"the title of the new track", [](const std::string& w, int n) { return w == "media.title" && n == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openSession();
        LossyService lossy(*service, cmdPort, c.lost);
        lossy.answer("media.init 127.0.0.2");  // the one openSession saw
        form->setTimer(100);
        size_t seen = 0;
        for (long long t = 100; t <= 6000; t += 100) {
            clock.advance(100);
            zimtest::settle();
            for (; seen < service->received().size(); ++seen) lossy.answer(service->received()[seen].text());
            if (t % 1000 == 0 && !service->received().empty()) lossy.send(lossy.position());
            if (t == 3000) {
                EXPECT_EQ(title().centre(), String("Old\nSong"));
                lossy.changeTrack();
            }
            zimtest::settle();
        }
        EXPECT_EQ(form->m_textApp->text(), String("Player"));
        EXPECT_EQ(title().centre(), String("New\nSong"));
        int total = 0;
        for (const auto& [word, n] : lossy.requests) total += n;
        EXPECT_LE(total, 12) << "requests in 6 s";
    }
}

// A service that stops answering is asked after 10 s of silence, with a
// request whose answer asks for nothing; unanswered for 3 s, the session
// ends as when the service closes it, and one tap on zimhome searches again.
TEST_F(RemoteFormTest, ASilentServiceIsProbedAndThenGivenUp)
{
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers the probe" : "silent");
        TearDown();
        SetUp();
        zimtest::TestPeer discovery(SERVICE, myForm::DISCOVERY_PORT);
        ASSERT_TRUE(discovery.ok());
        openSession();
        form->setTimer(100);
        report(*service, "media.app Player");
        report(*service, "media.title A - B");
        service->clear();
        std::vector<long long> probes;
        long long closedAt = -1;
        size_t seen = 0;
        for (long long t = 100; t <= 16000; t += 100) {
            clock.advance(100);
            zimtest::settle();
            for (; seen < service->received().size(); ++seen) {
                EXPECT_EQ(service->received()[seen].text(), "media.get_shortlist 14");
                probes.push_back(t);
                if (answers) service->reply("media.shortlist 1 a");
            }
            zimtest::settle();
            if (closedAt < 0 && !form->m_client.connected()) closedAt = t;
        }
        if (answers) {
            EXPECT_EQ(probes, (std::vector<long long>{10000}));
            EXPECT_TRUE(form->m_client.connected());
            continue;
        }
        EXPECT_EQ(probes, (std::vector<long long>{10000, 11000, 12000}));
        EXPECT_EQ(closedAt, 13000);
        EXPECT_EQ(title().text(), String("closed by rerIVOV service\npress rerIVOV button to reconnect"));
        EXPECT_FALSE(form->m_cmdPort.opened());
        discovery.clear();
        form->controlCommand(myForm::ID_HOME);
        zimtest::settle();
        EXPECT_EQ(discovery.texts(), std::vector<std::string>{"search;media;"});
    }
}

// The service pushes reports only to a phone it heard from within 30 s: a
// remote that only shows what plays (reports every second, no taps) still
// says something every 10 s, and nothing more.
TEST_F(RemoteFormTest, ARemoteThatOnlyWatchesStillSpeaksEveryTenSeconds)
{
    openSession();
    form->setTimer(100);
    report(*service, "media.app Player");
    report(*service, "media.title A - B");
    zimtest::settle();
    service->clear();
    std::vector<long long> said;
    size_t seen = 0;
    for (long long t = 100; t <= 35000; t += 100) {
        clock.advance(100);
        if (t % 1000 == 0) report(*service, "media.pos 10.00");
        zimtest::settle();
        for (; seen < service->received().size(); ++seen) {
            EXPECT_EQ(service->received()[seen].text(), "media.get_shortlist 14");
            said.push_back(t);
        }
    }
    ASSERT_EQ(said.size(), 3u) << testing::PrintToString(said);
    EXPECT_LE(said[0], SessionRepair::KEEPALIVE_MS + 200);
    for (size_t i = 1; i < said.size(); ++i) EXPECT_NEAR(said[i] - said[i - 1], SessionRepair::KEEPALIVE_MS, 200);
}
