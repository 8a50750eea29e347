/*
 * Runs the application from start to end and serves the rest of the program through the global app
 * pointer. OnAppInitializing stores the registry and resources before it creates the form, because
 * settings calls fall back to defaults and text lookups to their keys until those pointers are
 * set. Setters only mark the registry as changed; updateRegistry() or the destructor writes it
 * out. Texts returned by regGetS() and getStr() may live in the one shared m_strBuf, so the next
 * such call can overwrite them. The form pointer can go null at any moment a form is destroyed, so
 * it is tested before use.
 */
#include "app/bApp.h"

#include <cstdio>

#include "app/bWidget.h"
#include "core/bShell.h"
#include "graphics/bPainter.h"
#include "platform/app/AppRegistry.h"
#include "platform/app/AppResource.h"
#include "platform/system/PowerManager.h"
#include "platform/system/RuntimeInfo.h"
#include "platform/system/SettingInfo.h"
#include "platform/system/SystemInfo.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"

using namespace Osp::Base;
using Osp::Ui::Controls::MessageBox;
using Osp::Ui::Controls::MessageBoxStyle;

bApp* app = nullptr;

// msgBox hands the platform's modal result on as a BoxResult.
namespace {
constexpr bool same(BoxResult ours, Osp::Ui::Controls::ModalResult platform)
{
    return static_cast<int>(ours) == static_cast<int>(platform);
}
using namespace Osp::Ui::Controls;
// Nothing translates the values at run time, so a renumbered entry in either enumeration has to
// stop the build here.
static_assert(same(BOX_CLOSED, MSGBOX_RESULT_CLOSE) && same(BOX_OK, MSGBOX_RESULT_OK) &&
              same(BOX_CANCEL, MSGBOX_RESULT_CANCEL) && same(BOX_YES, MSGBOX_RESULT_YES) &&
              same(BOX_NO, MSGBOX_RESULT_NO) && same(BOX_ABORT, MSGBOX_RESULT_ABORT) &&
              same(BOX_TRY, MSGBOX_RESULT_TRY) && same(BOX_RETRY, MSGBOX_RESULT_RETRY) &&
              same(BOX_IGNORE, MSGBOX_RESULT_IGNORE) && same(BOX_CONTINUE, MSGBOX_RESULT_CONTINUE));
}  // namespace

namespace {

// An empty setting is stored as two double quotes, so that it survives a round trip.
const String& emptyMarker()
{
    static const String marker(u"\"\"");
    return marker;
}

}  // namespace

bApp::bApp()
{
    // Readings against 0 are kept as marks; log() later passes them back to tickCount() to get the
    // time passed since each.
    m_startTicks = tickCount(0);
    app = this;
    m_logTicks = tickCount(0);
    // The lower framework traces through the shell's hook, into whichever
    // application object is current.
    bShell::setTraceHandler([](const String& text, unsigned long result) {
        // The handler stays installed after this object is gone; once the destructor has cleared
        // app, the test makes later traces do nothing.
        if (app) app->trace(text, result);
    });
}

bApp::~bApp()
{
    // Settings changed since the last updateRegistry() are written here.
    if (m_registryChanged && m_registry) m_registry->Save();
    m_resource = nullptr;
    m_registry = nullptr;
    m_form = nullptr;
    // A later application object may have taken over app; it must not lose its pointer when this
    // one goes.
    if (app == this) app = nullptr;
    // The history owns its lines, see traceN().
    for (String*& line : m_trace) {
        delete line;
        line = nullptr;
    }
}

Osp::App::Application* bApp::CreateInstance() { return new bApp(); }

bool bApp::OnAppInitializing(Osp::App::AppRegistry& registry)
{
    m_registry = &registry;
    app = this;
    m_resource = GetAppResource();
    // The form's constructor may already use app, its settings and its resources, hence the
    // assignments above. m_form itself is still null while init() runs, so system events in that
    // time are dropped.
    m_form = ::init(this);
    m_frame = GetAppFrame();
    if (!m_form) return false;  // no form to run: the runner ends at once
    setFocus();
    // setFocus() can end with the form destroyed and m_form cleared by unregisterWidget(), so it
    // is tested again. The form's own answer decides whether the start succeeds.
    return m_form ? m_form->createdEvent() : false;
}

bool bApp::OnAppTerminating(Osp::App::AppRegistry& registry, bool urgentTermination)
{
    (void)urgentTermination;
    m_registry = &registry;
    delete m_vibrator;
    m_vibrator = nullptr;
    return false;
}

void bApp::setFocus()
{
    // Fetched again on each call, so that a frame that did not exist earlier is picked up.
    m_frame = GetAppFrame();
    if (!m_form || !m_frame) return;
    m_frame->AddControl(*m_form);
    // The form may remove itself while initialising; it is then gone.
    if (!m_form) return;
    m_frame->SetCurrentForm(*m_form);
    m_frame->SetEnabled(true);
    Osp::System::PowerManager::SetScreenEventListener(*this);
    m_form->Draw();
    m_form->Show();
    m_form->SetFocus();
}

void bApp::sendSystemEvent(int code)
{
    // Events that arrive before the form exists or after it has gone are dropped.
    if (m_form) m_form->systemEvent(code);
}

void bApp::OnBackground() { sendSystemEvent(SYSTEM_BACKGROUND); }
void bApp::OnForeground() { sendSystemEvent(SYSTEM_FOREGROUND); }
void bApp::OnLowMemory() { sendSystemEvent(SYSTEM_LOW_MEMORY); }
void bApp::OnScreenOff() { sendSystemEvent(SYSTEM_SCREEN_OFF); }
void bApp::OnScreenOn() { sendSystemEvent(SYSTEM_SCREEN_ON); }

void bApp::OnBatteryLevelChanged(Osp::System::BatteryLevel level)
{
    // Both levels give the same event, so a form can receive it twice as the battery runs down
    // from critical to empty.
    if (level == Osp::System::BATTERY_CRITICAL || level == Osp::System::BATTERY_EMPTY)
        sendSystemEvent(SYSTEM_LOW_BATTERY);
}

// True means that the request to terminate was accepted, not that the application has ended.
bool bApp::quit() { return !IsFailed(Terminate()); }

void bApp::unregisterWidget(bWidget* w)
{
    // Called from the destructor of every bWidget; only the loss of the current form matters here.
    if (w && w == m_form) m_form = nullptr;
}

// --- device information ---

long long bApp::tickCount(long long since) { return bShell::tickCount(since); }

static int systemInt(const char* key)
{
    int v = 0;
    if (IsFailed(Osp::System::SystemInfo::GetValue(String(key), v))) return 0;
    return v;
}

int bApp::width() { return bShell::screenWidth(); }
int bApp::height() { return bShell::screenHeight(); }
int bApp::bpp() { return systemInt("ScreenBitsPerPixel"); }

long long bApp::freeSpace(bool external)
{
    long long v = 0;
    String key(external ? "AvailableExternalStorage" : "AvailableInternalStorage");
    if (IsFailed(Osp::System::RuntimeInfo::GetValue(key, v))) return 0;
    return v;
}

int bApp::freeMemory()
{
    int v = 0;
    if (IsFailed(Osp::System::RuntimeInfo::GetValue(String("AvailableMemory"), v))) return 0;
    return v;
}

int bApp::batteryLevel()
{
    int v = 0;
    if (IsFailed(Osp::System::RuntimeInfo::GetValue(String("BatteryLevel"), v))) return 0;
    return v;
}

bool bApp::gpsEnabled()
{
    bool v = false;
    if (IsFailed(Osp::System::SettingInfo::GetValue(String("GPSEnabled"), v))) return false;
    return v;
}

bool bApp::keepScreen(bool on, bool dim) { return !IsFailed(Osp::System::PowerManager::KeepScreenOnState(on, dim)); }

result bApp::enableMultiTouch(const Osp::Ui::Control& control) { return m_touch.SetMultipointEnabled(control, true); }

void bApp::vibrate(int ms, int level)
{
    // The vibrator is created on first use and kept until OnAppTerminating(). If it cannot be
    // constructed the pointer goes back to null, so the next call tries again.
    if (!m_vibrator) {
        m_vibrator = new Osp::System::Vibrator;
        if (IsFailed(m_vibrator->Construct())) {
            delete m_vibrator;
            m_vibrator = nullptr;
            return;
        }
    }
    m_vibrator->Start(ms, level);
}

// --- settings ---

int bApp::regGetI(const String& key, int def)
{
    int v = 0;
    // Read into a local, so a failed read gives def whatever Get() left in v.
    if (!m_registry || IsFailed(m_registry->Get(key, v))) return def;
    return v;
}

double bApp::regGetF(const String& key, double def)
{
    double v = 0;
    if (!m_registry || IsFailed(m_registry->Get(key, v))) return def;
    return v;
}

// The result refers either to m_strBuf or to the caller's def. Copy it before the next regGetS()
// or getStr(), and do not keep it when def was a temporary.
const String& bApp::regGetS(const String& key, const String& def)
{
    String v;
    if (!m_registry || IsFailed(m_registry->Get(key, v))) return def;
    m_strBuf = v == emptyMarker() ? String() : v;
    return m_strBuf;
}

bool bApp::regHas(const String& key)
{
    if (!m_registry) return false;
    int v = 0;
    // The read as an int only serves to get an error code. Any outcome but "not found" counts as
    // present, including a failure because the value has another type.
    return m_registry->Get(key, v) != E_OBJ_NOT_FOUND;
}

template <class T> static bool storeSetting(Osp::App::AppRegistry* registry, const String& key, const T& value)
{
    if (!registry) return false;
    // Set() is tried first for a key that exists, then Add() for a new one; the result is false
    // only when both fail or there is no registry.
    if (!IsFailed(registry->Set(key, value))) return true;
    return !IsFailed(registry->Add(key, value));
}

bool bApp::regSetI(const String& key, int value)
{
    // Marked before the store is tried, so a failed store costs at most one needless save.
    m_registryChanged = true;
    return storeSetting(m_registry, key, value);
}

bool bApp::regSetF(const String& key, const double& value)
{
    m_registryChanged = true;
    return storeSetting(m_registry, key, value);
}

bool bApp::regSetS(const String& key, const String& value)
{
    m_registryChanged = true;
    return storeSetting(m_registry, key, value.IsEmpty() ? emptyMarker() : value);
}

void bApp::updateRegistry()
{
    // Without a setter call since the last save this returns at once, so it is cheap to call
    // often.
    if (!m_registryChanged || !m_registry) return;
    m_registry->Save();
    m_registryChanged = false;
}

// --- resources and boxes ---

const String* bApp::getStr(const String& key, String* out, bool* found)
{
    // The text goes to out if given, else to the shared m_strBuf. On failure the result points at
    // the caller's key, which must therefore outlive the use of the pointer.
    String* target = out ? out : &m_strBuf;
    bool ok = m_resource && !IsFailed(m_resource->GetString(key, *target));
    if (found) *found = ok;
    return ok ? target : &key;
}

int bApp::msgBox(const String& title, const String& text, const String& style, unsigned long timeout)
{
    int platformStyle = Osp::Ui::Controls::MSGBOX_STYLE_NONE;
    if (style.IsEmpty()) {
        // A box without a style has no buttons to close it, so a timeout of 0 becomes 5000. With a
        // named style, 0 is passed on unchanged.
        if (timeout == 0) timeout = 5000;
    } else {
        // Compared in this order; a name that matches none gives OK and Cancel.
        static const struct {
            const char* name;
            MessageBoxStyle value;
        } styles[] = {
            {BOX_STYLE_OK, Osp::Ui::Controls::MSGBOX_STYLE_OK},
            {BOX_STYLE_CANCEL, Osp::Ui::Controls::MSGBOX_STYLE_CANCEL},
            {BOX_STYLE_OKCANCEL, Osp::Ui::Controls::MSGBOX_STYLE_OKCANCEL},
            {BOX_STYLE_ABORTRETRYIGNORE, Osp::Ui::Controls::MSGBOX_STYLE_ABORTRETRYIGNORE},
            {BOX_STYLE_CANCELTRYCONTINUE, Osp::Ui::Controls::MSGBOX_STYLE_CANCELTRYCONTINUE},
            {BOX_STYLE_YESNO, Osp::Ui::Controls::MSGBOX_STYLE_YESNO},
            {BOX_STYLE_YESNOCANCEL, Osp::Ui::Controls::MSGBOX_STYLE_YESNOCANCEL},
        };
        platformStyle = Osp::Ui::Controls::MSGBOX_STYLE_OKCANCEL;
        for (const auto& s : styles) {
            if (style.EqualsIgnoreCase(String(s.name))) {
                platformStyle = s.value;
                break;
            }
        }
    }
    MessageBox box;
    int modalResult = 0;
    // A box that cannot be built or shown gives the same answer as one that was closed, so callers
    // need only one path for "no choice made".
    if (IsFailed(box.Construct(title, text, static_cast<MessageBoxStyle>(platformStyle), timeout))) return BOX_CLOSED;
    if (IsFailed(box.ShowAndWait(modalResult))) return BOX_CLOSED;
    return modalResult;
}

// --- trace and log ---

void bApp::trace(const String& text) { traceN(new String(text)); }

void bApp::trace(const String& text, const String& text2) { traceN(new String(text + text2)); }

void bApp::trace(const String& text, int n)
{
    auto* line = new String(text);
    line->Append(n);
    traceN(line);
}

// The argument type picks the overload: an int such as 42 is appended as a number, while an
// unsigned long lands here and is turned into its error text.
void bApp::trace(const String& text, unsigned long result)
{
    traceN(new String(text + String(GetErrorMessage(result))));
}

// Takes ownership of line, which must come from new. The oldest line, in slot 39, is deleted, then
// slot 38 moves to 39, and so on down to 0 to 1. The copy has to run from the top; upwards it
// would spread slot 0 over the whole array.
void bApp::traceN(String* line)
{
    delete m_trace[TRACE_LINES - 1];
    for (int i = TRACE_LINES - 1; i > 0; --i) m_trace[i] = m_trace[i - 1];
    m_trace[0] = line;
}

void bApp::traceOut(bPainter& painter, int y)
{
    // Rows are 20 apart and newest first: with y = 0, slot 0 is drawn at 1, slot 2 at 41. Empty
    // slots are skipped.
    for (int i = 0; i < TRACE_LINES; ++i)
        if (m_trace[i]) painter.drawText(1, y + 1 + 20 * i, *m_trace[i]);
}

String bApp::log(const String& text, bool withDelta, bool unused)
{
    (void)unused;
    long long elapsed = tickCount(m_startTicks);
    long long delta = tickCount(m_logTicks);
    // For 125430 ms this gives 125 seconds, shown as 2 minutes and 5 seconds, with 430 left over.
    // Minutes do not roll over into hours.
    long long seconds = elapsed / 1000;
    String line;
    if (withDelta)
        line.Format(256, " %3d:%02d.%04d %S - %d ms", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60),
                    static_cast<int>(elapsed % 1000), text.GetPointer(), static_cast<int>(delta));
    else
        line.Format(256, " %3d:%02d.%04d %S", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60),
                    static_cast<int>(elapsed % 1000), text.GetPointer());
    // Moved on after every line, with or without a shown delta, so the next delta counts from this
    // line.
    m_logTicks = tickCount(0);
    std::fprintf(stderr, "%s\n", line.ToUtf8().c_str());
    return line;
}
