/*
 * Runs one application from start to end. Execute opens the display, loads the settings, lets the
 * factory build the application, runs the event loop until something quits it, and then takes
 * everything down again. Terminate only asks the loop to stop; the teardown happens in Execute
 * once the loop has returned. The file-level statics hold the current instance, the guard against
 * a nested Execute and the choice of running without a display.
 */
#include "platform/app/Application.h"

#include <cstdio>

#include "platform/app/AppRegistry.h"
#include "platform/app/AppResource.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/device/display/Display.h"
#include "platform/system/PowerManager.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/InputSink.h"
#include "platform/ui/internal/ScreenLink.h"

namespace Osp { namespace App {

using namespace Osp::Base;

namespace {
Application* s_instance = nullptr;
bool s_running = false;  // Execute is under way
bool s_displayUsed = true;
}  // namespace

Application::Application()
    : m_frame(std::make_unique<Osp::Ui::Controls::Frame>()), m_resource(std::make_unique<AppResource>())
{
    // The result is ignored: without a strings file the application starts with empty resources.
    m_resource->Construct(Device::profile().resDir + "/strings.txt");
    s_instance = this;
}

Application::~Application()
{
    // Forms still in the frame go first, while the application object exists.
    m_frame->RemoveAllControls();
    System::PowerManager::ClearScreenEventListener();
    if (s_instance == this) s_instance = nullptr;
}

Application* Application::GetInstance() { return s_instance; }

// Execute reads this once at its start, so it has to be called before.
void Application::SetDisplayUsed(bool used) { s_displayUsed = used; }

result Application::Terminate()
{
    if (s_instance != this) return E_INVALID_STATE;
    Device::EventLoop::instance().quit();
    return E_SUCCESS;
}

Osp::Ui::Controls::Frame* Application::GetAppFrame() const { return m_frame.get(); }

AppResource* Application::GetAppResource() const { return m_resource.get(); }

String Application::GetAppName() { return String::FromUtf8(Device::profile().appName); }

String Application::GetScreenDumpPath() { return String::FromUtf8(Device::profile().dumpScreenPath); }

String Application::GetServiceHost() { return String::FromUtf8(Device::profile().serviceHost); }

result Application::Execute(ApplicationInstanceFactory factory, const Collection::ArrayList* args, int attr)
{
    (void)attr;  // one kind of application here
    if (!factory) return E_INVALID_ARG;
    if (s_running) return E_INVALID_STATE;
    s_running = true;

    Device::EventLoop& loop = Device::EventLoop::instance();
    const Device::DeviceProfile& profile = Device::profile();
    loop.resetQuit();
    // Gives the screen buffer a size before the display opens and before the factory runs, with or
    // without a display.
    if (Device::screenBuffer().width <= 0) Device::screenBuffer().resize();

    bool display = false;
    if (s_displayUsed) {
        if (!Device::Display::instance().open()) {
            std::fprintf(stderr, "The display could not be opened.\n");
            s_running = false;
            return E_SYSTEM;
        }
        display = true;
        Osp::Ui::setDisplayOpen(true);
        loop.setIdleHook([] { Device::Display::instance().pollInput(); });
    }

    // Lives only as long as this call, so the application must not keep the reference it is given.
    // Execute does not call Save itself.
    AppRegistry registry;
    if (IsFailed(registry.Construct(profile.homeDir + "/registry.txt")))
        std::fprintf(stderr, "The settings file was unreadable; starting with empty settings.\n");

    Application* application = factory();
    if (!application) {
        // Undoes the display set-up in the same order as the normal end below, and clears the
        // running flag so that Execute can be called again.
        if (display) {
            loop.setIdleHook(nullptr);
            Osp::Ui::setDisplayOpen(false);
            Device::Display::instance().close();
        }
        s_running = false;
        return E_INVALID_ARG;
    }
    // Set after the factory returns, so the arguments are not available in the application's
    // constructor, but they are in OnAppInitializing.
    application->m_args = args;
    s_instance = application;

    int runTimer = 0;
    if (profile.runForSeconds > 0) {
        // The limit is given in seconds and may have a fraction: 2.5 becomes 2500.
        runTimer = loop.addTimer(static_cast<long long>(profile.runForSeconds * 1000.0),
                                 [application] { application->Terminate(); });
    }

    // When this returns false the loop is skipped, but the teardown, OnAppTerminating included,
    // still runs.
    bool initialised = application->OnAppInitializing(registry);
    if (initialised) loop.run();
    // The timer's callback holds the raw application pointer, so it must be gone before the delete
    // below.
    if (runTimer) loop.cancelTimer(runTimer);

    // Taken before the controls are removed, while the last screen is still up.
    if (display && initialised && !profile.screenshotPath.empty())
        Device::Display::instance().writeScreenshot(profile.screenshotPath);

    application->GetAppFrame()->RemoveAllControls();
    application->OnAppTerminating(registry, false);
    delete application;
    if (s_instance == application) s_instance = nullptr;

    Osp::Ui::resetInput();
    loop.resetQuit();
    if (display) {
        loop.setIdleHook(nullptr);
        Osp::Ui::setDisplayOpen(false);
        Device::Display::instance().close();
    }
    s_running = false;
    return initialised ? E_SUCCESS : E_NOT_ACTIVATED;
}

}}  // namespace Osp::App
