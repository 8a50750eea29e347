#pragma once
// The application object: creates the one form through init(), turns the
// platform's notices into numbered system events for it, and offers the
// device services, settings, message boxes and trace history to everyone
// through the global app.

#include "core/bEvents.h"
#include "platform/app/Application.h"
#include "platform/base/String.h"
#include "platform/system/BatteryLevel.h"
#include "platform/system/IScreenEventListener.h"
#include "platform/system/Vibrator.h"
#include "platform/ui/Control.h"
#include "platform/ui/Touch.h"

class bWidget;
class bPainter;

namespace Osp { namespace App {
class AppRegistry;
class AppResource;
}}  // namespace Osp::App
namespace Osp { namespace Ui { namespace Controls {
class Frame;
}}}  // namespace Osp::Ui::Controls

class bApp : public Osp::App::Application, public Osp::System::IScreenEventListener {
public:
    static constexpr int TRACE_LINES = 40;

    bApp();
    ~bApp() override;

    static Osp::App::Application* CreateInstance();

    // Lifecycle, called by the platform.
    bool OnAppInitializing(Osp::App::AppRegistry& registry) override;
    bool OnAppTerminating(Osp::App::AppRegistry& registry, bool urgentTermination = false) override;
    void OnForeground() override;
    void OnBackground() override;
    void OnLowMemory() override;
    void OnBatteryLevelChanged(Osp::System::BatteryLevel batteryLevel) override;
    void OnScreenOn() override;
    void OnScreenOff() override;

    bool quit();
    void setFocus();
    bWidget* form() const { return m_form; }
    void unregisterWidget(bWidget* w);

    // Device information; a failed query gives 0 or false.
    static long long tickCount(long long since);
    static int width();
    static int height();
    static int bpp();
    static long long freeSpace(bool external);
    static int freeMemory();
    static int batteryLevel();
    static bool gpsEnabled();
    static bool keepScreen(bool on, bool dim);

    result enableMultiTouch(const Osp::Ui::Control& control);
    void vibrate(int ms, int level);

    // Settings. An empty string is stored as two double quotes.
    int regGetI(const Osp::Base::String& key, int def);
    double regGetF(const Osp::Base::String& key, double def);
    const Osp::Base::String& regGetS(const Osp::Base::String& key, const Osp::Base::String& def);
    bool regHas(const Osp::Base::String& key);
    bool regSetI(const Osp::Base::String& key, int value);
    bool regSetF(const Osp::Base::String& key, const double& value);
    bool regSetS(const Osp::Base::String& key, const Osp::Base::String& value);
    void updateRegistry();

    // The resource text for key; on failure the key itself.
    const Osp::Base::String* getStr(const Osp::Base::String& key, Osp::Base::String* out = nullptr,
                                    bool* found = nullptr);

    // A modal box; style is a name such as BOX_STYLE_YESNO (any case). Returns
    // a BoxResult (BOX_YES, ...), BOX_CLOSED when it timed out or failed.
    int msgBox(const Osp::Base::String& title, const Osp::Base::String& text, const Osp::Base::String& style,
               unsigned long timeout = 0);

    // Trace history, newest line in slot 0.
    void trace(const Osp::Base::String& text);
    void trace(const Osp::Base::String& text, const Osp::Base::String& text2);
    void trace(const Osp::Base::String& text, int n);
    void trace(const Osp::Base::String& text, unsigned long result);
    void traceN(Osp::Base::String* line);
    void traceOut(bPainter& painter, int y);
    const Osp::Base::String* traceLine(int i) const { return i >= 0 && i < TRACE_LINES ? m_trace[i] : nullptr; }

    // Formats a line with the time since start (and since the last line) and
    // writes it to the debug output (stderr). Returns the line.
    Osp::Base::String log(const Osp::Base::String& text, bool withDelta = false, bool unused = false);

    Osp::App::AppResource* m_resource = nullptr;
    Osp::App::AppRegistry* m_registry = nullptr;
    bool m_registryChanged = false;
    Osp::System::Vibrator* m_vibrator = nullptr;
    Osp::Ui::Touch m_touch;
    Osp::Base::String m_strBuf;
    bWidget* m_form = nullptr;
    Osp::Base::String* m_trace[TRACE_LINES] = {};
    Osp::Ui::Controls::Frame* m_frame = nullptr;
    long long m_logTicks = 0;
    long long m_startTicks = 0;

private:
    void sendSystemEvent(int code);
};

// The one application object; null outside its lifetime.
extern bApp* app;
// The factory handed to the runner.
extern Osp::App::Application* (*myFactory)();

// Supplied by each executable: creates the one form.
bWidget* init(bApp* app);

// The module's entry routine.
extern "C" int OspMain(int argc, char** argv);
