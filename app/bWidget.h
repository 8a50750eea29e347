/*
 * Derived forms override the handlers and leave the On... methods alone, as those do the routing.
 * Creation runs in two steps: createEvent() during the form's initialisation, where it can refuse,
 * and createdEvent() once the application has put the form on screen. closeEvent() comes when the
 * platform terminates the form. The timer fields belong together and are changed through
 * setTimer(), stopTimer() and the value returned by timerEvent().
 */
#pragma once
// The form base: owns a full-screen platform form, its listeners, one
// self re-arming timer and a painter, and turns the platform's listener calls
// into a few virtual handlers with small integer codes.

#include "core/bEvents.h"
#include "platform/base/Runtime.h"
#include "platform/base/String.h"
#include "platform/ui/Form.h"
#include "platform/ui/IActionEventListener.h"
#include "platform/ui/IKeyEventListener.h"
#include "platform/ui/IOrientationEventListener.h"
#include "platform/ui/ITouchEventListener.h"

class bPainter;

// Construction flags: the low 16 bits are form style bits, then our own two.
enum {
    // These values go to the platform as they are, so they have to match its form style bits.
    WIDGET_TITLE = 0x1,
    WIDGET_INDICATOR = 0x2,
    WIDGET_SOFTKEY0 = 0x10,
    WIDGET_SOFTKEY1 = 0x20,
    WIDGET_OPTIONKEY = 0x40,
    // This and the next flag lie above bit 15, where the constructor's 0xFFFF mask removes them
    // from the style.
    WIDGET_LANDSCAPE = 0x10000,
    WIDGET_AUTOROTATE = 0x20000,  // overrides WIDGET_LANDSCAPE
};

class bWidget : public Osp::Ui::Controls::Form,
                public Osp::Ui::IActionEventListener,
                public Osp::Base::Runtime::ITimerEventListener,
                public Osp::Ui::ITouchEventListener,
                public Osp::Ui::IKeyEventListener,
                public Osp::Ui::IOrientationEventListener {
public:
    bWidget(long flags, const Osp::Base::String& title);
    ~bWidget() override;

    result OnInitializing() override;
    result OnTerminating() override;
    result OnDraw() override;

    // Handlers for derived forms.
    virtual bool createEvent() { return true; }
    // Called by bApp::OnAppInitializing() after the form was shown; the result becomes that of the
    // application's start.
    virtual bool createdEvent() { return true; }
    // Called from OnTerminating(), not from the destructor, so the derived part of the object is
    // still whole.
    virtual void closeEvent() {}
    // The painter belongs to the form and is reused for later draws, so handlers must not delete
    // it.
    virtual void paintEvent(bPainter& painter) { (void)painter; }
    // <0 keeps the interval, 0 stops, >0 is the new interval.
    virtual int timerEvent(Osp::Base::Runtime::Timer& timer)
    {
        (void)timer;
        // The default stops the timer, so a form that calls setTimer() without overriding this
        // gets a single expiry.
        return 0;
    }
    // The codes are named in core/bEvents.h: kind is a KeyKind or a TouchKind,
    // code a SystemEvent.
    virtual void keyEvent(int kind, Osp::Ui::KeyCode key)
    {
        (void)kind;
        (void)key;
    }
    // x and y are the current position that the platform reported with the event.
    virtual void touchEvent(int kind, const Osp::Ui::TouchEventInfo& info, int x, int y)
    {
        (void)kind;
        (void)info;
        (void)x;
        (void)y;
    }
    // The value is 0, 90, 180 or 270.
    virtual void rotateEvent(int degrees) { (void)degrees; }
    // The ids 0 and 1 are the softkeys and 2 the option key; a form's own controls need other ids
    // to be told apart.
    virtual void controlCommand(int id) { (void)id; }
    // The application sends these to its current form only.
    virtual void systemEvent(int code) { (void)code; }

    // Platform listeners.
    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;
    void OnTouchDoublePressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                              const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchFocusIn(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchFocusOut(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchLongPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                            const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchMoved(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                      const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnKeyPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyReleased(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyLongPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnOrientationChanged(const Osp::Ui::Control& source, Osp::Ui::OrientationStatus orientationStatus) override;

    // Utilities.
    void setTimer(int ms);
    // Also ends the series when called from within timerEvent(), provided that the handler then
    // returns 0 or less.
    void stopTimer();
    // Only asks for a redraw; m_redrawPending stays set until OnDraw() has run.
    void invalidate();
    int width() const;
    int height() const;
    void setFocus();
    void setTitle(Osp::Base::String text);
    // Takes -1 to toggle, 0 to hide, anything else to show.
    void setIndicator(int on);
    // An empty text removes the softkey, along with its listener.
    void setSoftkey(int key, const Osp::Base::String& text);
    void enableSoftkey(int key, bool enabled);
    void setOptionkey(bool on);

    // Owned; null until the first OnDraw().
    bPainter* m_painter = nullptr;
    Osp::Base::Runtime::Timer m_timer;
    // The interval as requested, before the 10 ms minimum is applied; 0 means no restart.
    int m_timerInterval = 0;
    // True only between a successful start and its expiry or cancellation, so it is false while
    // timerEvent() handles this timer.
    bool m_timerRunning = false;
    bool m_redrawPending = false;
};
