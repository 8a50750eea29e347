// The remote-control form against scripted peers on loopback: what it sends
// for each control, key and report, and what each report shows.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/bApp.h"
#include "platform/device/DeviceProfile.h"
#include "remote/ScreenDump.h"
#include "remote/myForm.h"
#include "screen/bScreenButton.h"
#include "screen/bScreenList.h"
#include "screen/bScreenSlider.h"
#include "screen/bScreenText.h"
#include "tests/support/ManualClockFixture.h"
#include "tests/support/NetLoop.h"
#include "tests/support/ShoutingRelay.h"
#include "tests/support/TestPeer.h"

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

class RemoteFormTest : public zimtest::ManualClockTest {
protected:
    void SetUp() override
    {
        ManualClockTest::SetUp();
        dir = fs::temp_directory_path() / ("zim-remote-" + std::to_string(::getpid()));
        fs::create_directories(dir / "classic");
        std::ofstream(dir / "classic" / "skin.txt") << SKIN;
        auto& p = Osp::Device::profile();
        p.resDir = dir.string();
        p.homeDir = dir.string();
        p.localAddress = "127.0.0.1";
        p.broadcastRedirect = SERVICE;
        p.wifi = Osp::Device::WifiMode::On;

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
        fs::remove_all(dir);
        ManualClockTest::TearDown();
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
    struct Case { int id; std::string sent; };
    const Case cases[] = {
        {10, "media.play"},        {11, "media.prev"},           {12, "media.next"},
        {13, "media.add_pos -6"},  {14, "media.add_pos 5"},      {15, "media.set_shuffle -1"},
        {16, "media.set_repeat -1"},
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
    EXPECT_EQ(sentAfter([&] { form->keyEvent(17, K::KEY_SIDE_UP); }), std::vector<std::string>{"media.add_volume 5"});
    EXPECT_EQ(sentAfter([&] { form->keyEvent(17, K::KEY_SIDE_DOWN); }),
              std::vector<std::string>{"media.add_volume -5"});
    EXPECT_EQ(sentAfter([&] { form->keyEvent(17, K::KEY_CAMERA); }), std::vector<std::string>{"media.play"});
    EXPECT_TRUE(sentAfter([&] { form->keyEvent(18, K::KEY_SIDE_UP); }).empty());
    EXPECT_TRUE(sentAfter([&] { form->keyEvent(17, K::KEY_OK); }).empty());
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

    struct Toggle { const char* line; bScreenButton* button; bool on; };
    const Toggle toggles[] = {
        {"media.speed 1.0", f.m_btnPlay, true},     {"media.speed 0", f.m_btnPlay, false},
        {"media.shuffle 1", f.m_btnShuffle, true},  {"media.shuffle -1", f.m_btnShuffle, false},
        {"media.repeat 2", f.m_btnRepeat, true},    {"media.repeat x", f.m_btnRepeat, false},
        // Shuffle and repeat are whole numbers; only the speed is a fraction.
        {"media.shuffle 1", f.m_btnShuffle, true},  {"media.shuffle 1.5", f.m_btnShuffle, false},
        {"media.repeat 1", f.m_btnRepeat, true},    {"media.repeat 1.0", f.m_btnRepeat, false},
        {"media.speed 0", f.m_btnPlay, false},      {"media.speed 0.5", f.m_btnPlay, true},
        {"media.speed 1", f.m_btnPlay, true},       {"media.speed", f.m_btnPlay, true},
        {"MEDIA.SPEED 0", f.m_btnPlay, true},
    };
    for (const Toggle& t : toggles) {
        report(*service, t.line);
        EXPECT_EQ(t.button->isOn(), t.on) << t.line;
    }

    report(*service, "media.title");
    EXPECT_EQ(title().text(), String(""));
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
    sent = sentAfter([&] { report(*service, "media.track x"); });
    EXPECT_EQ(sent, std::vector<std::string>{"media.get_shortlist 14"});
    EXPECT_EQ(form->m_currentTrack, 43);

    report(*service, "media.shortlist 40 a\tb\tc\td\te");
    ASSERT_EQ(form->m_playlist->count(), 5);
    EXPECT_EQ(form->m_playlist->item(3), String("d"));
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

    form->controlCommand(2);  // connected: closed by the user
    EXPECT_EQ(title().text(), String("closed by user\npress rerIVOV button to reconnect"));
    EXPECT_FALSE(form->m_client.connected());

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
    struct Case { BoxAnswer answer; long long waited; bool switchedOn; };
    const Case cases[] = {
        {BoxAnswer::Yes, 0, true},
        {BoxAnswer::No, 0, false},
        {BoxAnswer::Timeout, 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto& p = Osp::Device::profile();
        p.headless = true;  // the box answers by the profile's policy
        p.wifi = Osp::Device::WifiMode::OffActivatable;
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
    Osp::Device::profile().boxAnswer = BoxAnswer::Timeout;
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

    EXPECT_EQ(touch(1, -50, -50), Sent{});  // nothing there
    EXPECT_EQ(touch(2, -50, -50), Sent{});
    EXPECT_EQ(touch(1, nx, ny), Sent{});
    EXPECT_EQ(touch(2, nx, ny), Sent{"media.next"});

    // Held past the long press, the button answers its second id on every tick.
    EXPECT_EQ(touch(1, nx, ny), Sent{});
    EXPECT_EQ(tick(), Sent{});
    clock.advance(600);
    EXPECT_EQ(tick(), Sent{"media.add_pos 5"});
    EXPECT_EQ(tick(), Sent{"media.add_pos 5"});
    EXPECT_EQ(touch(2, nx, ny), Sent{});
    EXPECT_EQ(tick(), Sent{});
}

TEST_F(RemoteFormTest, FirstTickStartsDiscoveryAndTheSixthSearches)
{
    zimtest::TestPeer discovery(SERVICE, 6633);
    ASSERT_TRUE(discovery.ok());
    form->setTimer(100);
    clock.advance(100);
    ASSERT_TRUE(zimtest::pumpUntil([&] { return !discovery.texts().empty(); }));
    EXPECT_EQ(discovery.texts(), std::vector<std::string>{"whois;"});
    clock.advance(400);  // ticks 2 to 5
    zimtest::settle();
    EXPECT_EQ(discovery.texts().size(), 1u);
    clock.advance(100);  // tick 6
    ASSERT_TRUE(zimtest::pumpUntil([&] { return discovery.texts().size() == 2; }));
    EXPECT_EQ(discovery.texts().back(), "search;media;");
    clock.advance(2000);
    zimtest::settle();
    EXPECT_EQ(discovery.texts().size(), 2u);  // only once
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

class ShippedSkinTest : public zimtest::ManualClockTest {};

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
