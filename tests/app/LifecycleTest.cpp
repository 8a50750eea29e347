// The runner's lifecycle, the system event table and the shell's globals.

#include "platform/app/AppRegistry.h"
#include "platform/device/EventLoop.h"
#include "platform/system/PowerManager.h"
#include "platform/ui/Frame.h"
#include "tests/app/AppFixture.h"

using namespace zimtest;
using Osp::Base::String;

namespace {

// The application is made by a plain function that can capture nothing, so it finds the test's log
// through this pointer. SetUp must set it before an application is created.
std::vector<std::string>* g_log = nullptr;

// Logs the application's own steps beside the form's.
class LoggingApp : public bApp {
public:
    ~LoggingApp() override { g_log->push_back("app destroyed"); }
    // Logs before calling the base, so the entry shows whether the form was already gone when
    // termination began.
    bool OnAppTerminating(Osp::App::AppRegistry& r, bool urgent) override
    {
        g_log->push_back(std::string("terminating, form=") + (form() ? "set" : "null"));
        return bApp::OnAppTerminating(r, urgent);
    }
};

// The runner takes over the new object and destroys it, as the "app destroyed" entries show; the
// tests never delete it.
Osp::App::Application* makeLoggingApp() { return new LoggingApp; }

class LifecycleTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        g_log = &log;
    }
};

TEST_F(LifecycleTest, RunsInitialisationLoopAndTerminationInOrder)
{
    // The hook runs during initialisation and hands back the form. The global app must already
    // point to the new application by then.
    setInitHook([this](bApp* a) {
        EXPECT_EQ(a, app);
        auto* w = new RecordingWidget(log);
        // Posted rather than called, because the loop has not started yet; it runs once the form
        // is up.
        Osp::Device::EventLoop::instance().post([a] { EXPECT_TRUE(a->quit()); });
        return w;
    });
    EXPECT_EQ(Osp::App::Application::Execute(&makeLoggingApp, nullptr), Osp::Base::E_SUCCESS);
    // The first paint comes between "create" and "created", and the form is closed and destroyed
    // before termination begins, hence form=null.
    std::vector<std::string> expected = {
        "create", "paint", "created", "close", "destroyed", "terminating, form=null", "app destroyed"};
    EXPECT_EQ(log, expected);
    // Both ways to reach the application must be empty after the run, or the next start in this
    // process would find a stale one.
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(Osp::App::Application::GetInstance(), nullptr);
}

TEST_F(LifecycleTest, FailedCreationEndsWithoutLoopAndNullFormIsRefused)
{
    setInitHook([this](bApp*) {
        auto* w = new RecordingWidget(log);
        // The form refuses in its second creation step, so the start fails after the widget
        // already exists. No quit is posted: if the loop ran all the same, nothing here would end
        // it.
        w->createdResult = false;
        return w;
    });
    EXPECT_EQ(Osp::App::Application::Execute(&makeLoggingApp, nullptr), Osp::Base::E_NOT_ACTIVATED);
    EXPECT_EQ(log.back(), "app destroyed");

    // No form from init: nothing to put in the frame, the start fails cleanly.
    log.clear();
    setInitHook(nullptr);
    EXPECT_EQ(Osp::App::Application::Execute(&makeLoggingApp, nullptr), Osp::Base::E_NOT_ACTIVATED);
    // No form was ever made, so there are no form entries, yet the application still goes through
    // termination and destruction.
    std::vector<std::string> expected = {"terminating, form=null", "app destroyed"};
    EXPECT_EQ(log, expected);
}

TEST_F(LifecycleTest, RunForSecondsTerminatesOnTheDeviceClock)
{
    // 2.5 seconds are 2500 ms on the device clock, just what the posted step below adds.
    Osp::Device::profile().runForSeconds = 2.5;
    long long start = clock.nowMs();
    setInitHook([this](bApp*) {
        // Nothing else moves time under a manual clock: let it run out in one step.
        Osp::Device::EventLoop::instance().post([this] { clock.advance(2500); });
        return new RecordingWidget(log);
    });
    // Nothing calls quit() here, so the return itself shows that the time limit ended the run.
    EXPECT_EQ(Osp::App::Application::Execute(&makeLoggingApp, nullptr), Osp::Base::E_SUCCESS);
    EXPECT_EQ(clock.nowMs() - start, 2500);
    EXPECT_EQ(log.back(), "app destroyed");
}

TEST_F(LifecycleTest, OspMainHandsItsArgumentsToTheRunner)
{
    struct Case {
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{{}}, Case{{"zimcontrol", "--headless"}}}) {
        std::vector<std::string> seen;
        // Tells a hook that never ran, or a null list, from an empty list, which gives 0. The
        // first case needs that difference.
        int count = -1;
        setInitHook([&](bApp* a) {
            const auto* list = a->GetAppArguments();
            count = list ? list->GetCount() : -1;
            for (int i = 0; i < count; ++i) seen.push_back(static_cast<String*>(list->GetAt(i))->ToUtf8());
            Osp::Device::EventLoop::instance().post([a] { a->quit(); });
            return new RecordingWidget(log);
        });
        std::vector<char*> argv;
        // The pointers lead into the strings of c.args, which stay alive and unchanged through the
        // call. The cast is there only because the entry routine takes char*.
        for (const auto& s : c.args) argv.push_back(const_cast<char*>(s.c_str()));
        EXPECT_EQ(OspMain(static_cast<int>(argv.size()), argv.data()), 0);
        EXPECT_EQ(count, static_cast<int>(c.args.size()));
        EXPECT_EQ(seen, c.args);
    }
}

TEST_F(LifecycleTest, OspMainReturnsTheLowBitsOfAFailure)
{
    // A second start while one runs is refused (0x80000003): the entry routine keeps 0x0003.
    int nested = -1;
    setInitHook([&](bApp* a) {
        Osp::Device::EventLoop::instance().post([&nested, a] {
            // Taken away first so that the second start cannot run this hook again and post
            // another nested start.
            setInitHook(nullptr);
            nested = OspMain(0, nullptr);
            a->quit();
        });
        return new RecordingWidget(log);
    });
    // The refused start must not disturb the running one, which still ends normally with 0.
    EXPECT_EQ(OspMain(0, nullptr), 0);
    EXPECT_EQ(nested, 0x0003);
}

// Drives a bApp directly, as the runner would, to reach the notices.
class SystemEventTest : public AppTest {
protected:
    // Leaves a running application with its form attached and an empty log. The assertion ends
    // only this helper, so after a failure the test body still goes on.
    void start()
    {
        application = std::make_unique<bApp>();
        setInitHook([this](bApp*) { return widget = new RecordingWidget(log); });
        ASSERT_TRUE(application->OnAppInitializing(registry));
        log.clear();
    }
    std::unique_ptr<bApp> application;
    Osp::App::AppRegistry registry;
    RecordingWidget* widget = nullptr;
};

TEST_F(SystemEventTest, NoticesBecomeNumberedSystemEvents)
{
    start();
    struct Case {
        void (*raise)(bApp&);
        // Null means that the notice must not reach the form at all.
        const char* expected;
    };
    const Case cases[] = {
        {[](bApp& a) { a.OnBackground(); }, "system:16"},
        {[](bApp& a) { a.OnForeground(); }, "system:17"},
        {[](bApp& a) { a.OnLowMemory(); }, "system:33"},
        {[](bApp& a) { a.OnBatteryLevelChanged(Osp::System::BATTERY_FULL); }, nullptr},
        {[](bApp& a) { a.OnBatteryLevelChanged(Osp::System::BATTERY_HIGH); }, nullptr},
        {[](bApp& a) { a.OnBatteryLevelChanged(Osp::System::BATTERY_LOW); }, nullptr},
        {[](bApp& a) { a.OnBatteryLevelChanged(Osp::System::BATTERY_CRITICAL); }, "system:34"},
        {[](bApp& a) { a.OnBatteryLevelChanged(Osp::System::BATTERY_EMPTY); }, "system:34"},
        {[](bApp& a) { a.OnScreenOff(); }, "system:48"},
        {[](bApp& a) { a.OnScreenOn(); }, "system:49"},
    };
    // Of the five battery levels only critical and empty raise an event, and both raise the same
    // 34; full, high and low stay silent.
    for (const Case& c : cases) {
        log.clear();
        c.raise(*application);
        std::vector<std::string> expected;
        if (c.expected) expected.push_back(c.expected);
        EXPECT_EQ(log, expected) << (c.expected ? c.expected : "battery level without notice");
    }
}

// The same numbers as in the table above, but sent through the platform's deliver functions
// instead of direct calls on the application. Battery level 3 is low enough to give 34.
TEST_F(SystemEventTest, PlatformNoticesReachTheFormThroughTheShell)
{
    start();
    Osp::Ui::deliverForeground(false);
    Osp::Ui::deliverScreen(false);
    Osp::Ui::deliverBatteryLevel(3);
    Osp::Ui::deliverLowMemory();
    std::vector<std::string> expected = {"system:16", "system:48", "system:34", "system:33"};
    EXPECT_EQ(log, expected);
}

TEST_F(SystemEventTest, NoticesAfterTheFormIsGoneAreDropped)
{
    start();
    // Takes the form away while the application lives on. form() has to become null here, since
    // the notices below would otherwise go to a form that is gone.
    application->GetAppFrame()->RemoveAllControls();
    EXPECT_EQ(application->form(), nullptr);
    // Removes what the form logged on its way out, so that only entries from late notices could
    // remain.
    log.clear();
    application->OnBackground();
    application->OnBatteryLevelChanged(Osp::System::BATTERY_EMPTY);
    Osp::Ui::deliverScreen(true);
    EXPECT_TRUE(log.empty());
}

TEST_F(SystemEventTest, UnregisterIgnoresOtherWidgets)
{
    start();
    std::vector<std::string> other;
    {
        // Has a log of its own, so its "destroyed" entry stays out of the fixture's log.
        RecordingWidget stranger(other);
    }  // its destructor unregisters a widget that is not the form
    EXPECT_EQ(application->form(), widget);
}

TEST_F(SystemEventTest, VibratorLivesUntilTermination)
{
    // Opens the inherited m_vibrator to the test. start() makes a plain bApp, so this test sets
    // its hook and initialises the probe itself.
    struct Probe : bApp {
        bool hasVibrator() const { return m_vibrator != nullptr; }
    };
    auto probe = std::make_unique<Probe>();
    setInitHook([this](bApp*) { return new RecordingWidget(log); });
    ASSERT_TRUE(probe->OnAppInitializing(registry));
    EXPECT_FALSE(probe->hasVibrator());
    // The vibrator is made on first use, as the checks before and after this call show.
    probe->vibrate(200, 50);
    EXPECT_TRUE(probe->hasVibrator());
    // Termination must release it while the application object still exists, not leave it to the
    // destructor.
    probe->OnAppTerminating(registry, true);
    EXPECT_FALSE(probe->hasVibrator());
}

// The queries are static and need no application, so start() is not called. Values set in the
// profile must come back unchanged; free space and memory depend on the machine and are only
// checked to be above zero.
TEST_F(SystemEventTest, DeviceInformationComesFromTheProfile)
{
    auto& p = Osp::Device::profile();
    p.screenWidth = 320;
    p.screenHeight = 480;
    p.bitsPerPixel = 16;
    p.batteryLevel = 3;
    EXPECT_EQ(bApp::width(), 320);
    EXPECT_EQ(bApp::height(), 480);
    EXPECT_EQ(bApp::bpp(), 16);
    EXPECT_EQ(bApp::batteryLevel(), 3);
    EXPECT_FALSE(bApp::gpsEnabled());
    EXPECT_GT(bApp::freeSpace(false), 0);
    EXPECT_GT(bApp::freeMemory(), 0);
    EXPECT_TRUE(bApp::keepScreen(true, false));
    // The inner call's reading serves as the starting point for the outer one, and no time passes
    // between them.
    EXPECT_LE(bApp::tickCount(bApp::tickCount(0)), 0 + 0);  // the manual clock stands still
}

}  // namespace
