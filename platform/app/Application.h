#pragma once
// The application runner and the base of the application object. Execute
// creates the application through its factory, initialises it, runs the event
// loop until Terminate, removes the forms from the frame, terminates and
// deletes the application.
//
// Without a display (unit tests): call Osp::App::Application::SetDisplayUsed(false)
// before Execute, or construct the application object directly and call its
// lifecycle operations; the frame and resources exist from construction.

#include <memory>

#include "platform/base/Collection.h"
#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/base/String.h"
#include "platform/system/BatteryLevel.h"

namespace Osp { namespace Ui { namespace Controls {
class Frame;
}}}  // namespace Osp::Ui::Controls

namespace Osp { namespace App {

class AppRegistry;
class AppResource;

class Application;
typedef Application* (*ApplicationInstanceFactory)();

enum AppAttribute { APP_ATTR_NORMAL = 1 };

class Application : public Osp::Base::Object {
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs one application to its end. Returns E_INVALID_ARG without a
    // factory or application, E_INVALID_STATE while another one runs,
    // E_SYSTEM when the display cannot open, E_NOT_ACTIVATED when
    // initialising failed (a code whose low 16 bits are not 0, so that the
    // failure survives the entry routine's reduction), else E_SUCCESS.
    static result Execute(ApplicationInstanceFactory factory, const Osp::Base::Collection::ArrayList* args,
                          int attr = APP_ATTR_NORMAL);
    static Application* GetInstance();
    // Whether Execute opens and uses the display (on by default).
    static void SetDisplayUsed(bool used);

    // Asks the event loop to stop; the runner then terminates the application.
    // E_INVALID_STATE when this is not the running application.
    result Terminate();
    Osp::Ui::Controls::Frame* GetAppFrame() const;
    AppResource* GetAppResource() const;
    // The installed application's name; known before any instance exists.
    static Osp::Base::String GetAppName();
    // Automation: where the application describes its screen as it closes
    // (a device path or a host path); empty when nobody asked.
    static Osp::Base::String GetScreenDumpPath();
    // A media service host the user named at start (empty: none).
    static Osp::Base::String GetServiceHost();
    // The arguments handed to Execute (empty when started otherwise).
    const Osp::Base::Collection::ArrayList* GetAppArguments() const { return m_args; }

    virtual bool OnAppInitializing(AppRegistry& registry) = 0;
    virtual bool OnAppTerminating(AppRegistry& registry, bool urgentTermination = false) = 0;
    virtual void OnForeground() {}
    virtual void OnBackground() {}
    virtual void OnLowMemory() {}
    virtual void OnBatteryLevelChanged(Osp::System::BatteryLevel batteryLevel) { (void)batteryLevel; }

private:
    std::unique_ptr<Osp::Ui::Controls::Frame> m_frame;
    std::unique_ptr<AppResource> m_resource;
    const Osp::Base::Collection::ArrayList* m_args = nullptr;
};

}}  // namespace Osp::App
