/*
 * Connects a platform form to the virtual handlers of a derived class. The constructor registers
 * the object as its own listener, and each callback then turns into one handler call with a small
 * code. The timer fires once per start, so OnTimerExpired starts it again from m_timerInterval,
 * with m_timerRunning telling whether a start is outstanding. The painter is made at the first
 * draw and kept until the destructor. Softkeys and the option key need a style bit and an action
 * listener, which the setters add and remove together.
 */
#include "app/bWidget.h"

#include <algorithm>

#include "app/bApp.h"
#include "graphics/bPainter.h"

using namespace Osp::Base;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

// Any key other than 0 means softkey 1, here and in softkeyBit().
Softkey softkeyOf(int key) { return key == 0 ? SOFTKEY_0 : SOFTKEY_1; }
unsigned long softkeyBit(int key) { return key == 0 ? FORM_STYLE_SOFTKEY_0 : FORM_STYLE_SOFTKEY_1; }
// No start is shorter than 10 ms: setTimer(3) runs at 10, though m_timerInterval keeps 3.
int timerMs(int ms) { return std::max(ms, 10); }

}  // namespace

bWidget::bWidget(long flags, const String& title)
{
    m_timer.Construct(*this);
    long style = flags;
    // A title text turns the title bar on even if the caller left out WIDGET_TITLE.
    if (!title.IsEmpty()) style |= WIDGET_TITLE;
    // The mask strips the flags that are not form styles: 0x20011 reaches the platform as 0x0011.
    Form::Construct(static_cast<unsigned long>(style & 0xFFFF));

    // Only a form that rotates by itself listens for orientation changes, so others get no
    // rotateEvent() from the platform.
    if (flags & WIDGET_AUTOROTATE) {
        SetOrientation(ORIENTATION_AUTOMATIC_FOUR_DIRECTION);
        AddOrientationEventListener(*this);
    } else {
        SetOrientation((flags & WIDGET_LANDSCAPE) ? ORIENTATION_LANDSCAPE : ORIENTATION_PORTRAIT);
    }
    if (!title.IsEmpty()) SetTitleText(title, ALIGNMENT_CENTER);

    AddTouchEventListener(*this);
    AddKeyEventListener(*this);
    // These follow the flags, whose bits are already in the form style, so the later setters find
    // style and listener in step.
    if (flags & WIDGET_OPTIONKEY) AddOptionkeyActionListener(*this);
    if (flags & WIDGET_SOFTKEY0) AddSoftkeyActionListener(SOFTKEY_0, *this);
    if (flags & WIDGET_SOFTKEY1) AddSoftkeyActionListener(SOFTKEY_1, *this);
}

bWidget::~bWidget()
{
    // The painter is finished while the underlying form still exists, since the base class
    // destructor runs after this body.
    if (m_painter) {
        m_painter->done();
        delete m_painter;
        m_painter = nullptr;
    }
    stopTimer();
    // Makes the application forget this form; app is null when a form is used without an
    // application or outlives it.
    if (app) app->unregisterWidget(this);
}

// A createEvent() that returns false makes the form's initialisation fail.
result bWidget::OnInitializing() { return createEvent() ? E_SUCCESS : E_FAILURE; }

result bWidget::OnTerminating()
{
    closeEvent();
    return E_SUCCESS;
}

result bWidget::OnDraw()
{
    if (!m_painter) m_painter = new bPainter(GetCanvasN(), width(), height());
    // Without a canvas the handler is skipped, but the pending mark below is still cleared.
    if (m_painter->m_canvas) {
        paintEvent(*m_painter);
        m_painter->setFont2(nullptr);
    }
    m_redrawPending = false;
    return E_SUCCESS;
}

// --- event routing ---

void bWidget::OnActionPerformed(const Control&, int actionId) { controlCommand(actionId); }

void bWidget::OnTimerExpired(Osp::Base::Runtime::Timer& timer)
{
    // For any other timer that a derived form owns, the return value is ignored and restarting is
    // up to the form.
    if (&timer != &m_timer) {
        timerEvent(timer);
        return;
    }
    // Cleared before the handler runs, so that a set flag afterwards can only mean that the
    // handler started the timer again.
    m_timerRunning = false;
    int next = timerEvent(timer);
    // With an interval of 500, a return of -1 starts another 500, 0 ends the series and 200
    // continues at 200. A handler that calls setTimer() should return a negative value to keep the
    // interval it set.
    if (next >= 0) m_timerInterval = next;
    // The handler may have restarted the timer itself (setTimer); then it already runs.
    if (m_timerInterval > 0 && !m_timerRunning) m_timerRunning = !IsFailed(m_timer.Start(timerMs(m_timerInterval)));
}

void bWidget::OnTouchDoublePressed(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_DOUBLEPRESS, info, p.x, p.y);
}
void bWidget::OnTouchFocusIn(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_FOCUSIN, info, p.x, p.y);
}
void bWidget::OnTouchFocusOut(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_FOCUSOUT, info, p.x, p.y);
}
void bWidget::OnTouchLongPressed(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_LONGPRESS, info, p.x, p.y);
}
void bWidget::OnTouchMoved(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_MOVE, info, p.x, p.y);
}
void bWidget::OnTouchPressed(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_PRESS, info, p.x, p.y);
}
void bWidget::OnTouchReleased(const Control&, const Osp::Graphics::Point& p, const TouchEventInfo& info)
{
    touchEvent(TOUCH_RELEASE, info, p.x, p.y);
}

void bWidget::OnKeyPressed(const Control&, KeyCode keyCode) { keyEvent(KEY_PRESS, keyCode); }
void bWidget::OnKeyReleased(const Control&, KeyCode keyCode) { keyEvent(KEY_RELEASE, keyCode); }
void bWidget::OnKeyLongPressed(const Control&, KeyCode keyCode) { keyEvent(KEY_LONGPRESS, keyCode); }

void bWidget::OnOrientationChanged(const Control&, OrientationStatus status)
{
    switch (status) {
    case ORIENTATION_STATUS_LANDSCAPE: rotateEvent(90); break;
    case ORIENTATION_STATUS_PORTRAIT_REVERSE: rotateEvent(180); break;
    case ORIENTATION_STATUS_LANDSCAPE_REVERSE: rotateEvent(270); break;
    // Upright portrait and any status not listed count as 0 degrees.
    default: rotateEvent(0); break;
    }
}

// --- utilities ---

void bWidget::setTimer(int ms)
{
    // Cancels a running start first, so one timer never has two outstanding. A value of 0 or less
    // leaves it stopped.
    stopTimer();
    m_timerInterval = ms;
    if (ms > 0) m_timerRunning = !IsFailed(m_timer.Start(timerMs(ms)));
}

void bWidget::stopTimer()
{
    // Cleared even when no start is outstanding, as inside timerEvent(); otherwise a handler that
    // stops the timer and returns -1 would see it started again.
    m_timerInterval = 0;
    if (m_timerRunning) {
        m_timer.Cancel();
        m_timerRunning = false;
    }
}

void bWidget::invalidate()
{
    m_redrawPending = true;
    RequestRedraw(true);
}

int bWidget::width() const { return GetWidth(); }
int bWidget::height() const { return GetHeight(); }

void bWidget::setFocus()
{
    SetShowState(true);
    SetEnabled(true);
    SetFocus();
}

void bWidget::setTitle(String text)
{
    unsigned long style = GetFormStyle();
    bool want = !text.IsEmpty();
    bool has = (style & FORM_STYLE_TITLE) != 0;
    if (want != has)
        SetFormStyle(want ? (style | FORM_STYLE_TITLE) : (style & ~static_cast<unsigned long>(FORM_STYLE_TITLE)));
    // The style is read afresh, so the text is set only if the form really has a title bar now.
    if (GetFormStyle() & FORM_STYLE_TITLE) SetTitleText(text, ALIGNMENT_CENTER);
}

void bWidget::setIndicator(int on)
{
    unsigned long style = GetFormStyle();
    bool has = (style & FORM_STYLE_INDICATOR) != 0;
    // -1 toggles the indicator, 0 hides it and any other value shows it.
    bool want = on == -1 ? !has : on != 0;
    if (want != has)
        SetFormStyle(want ? (style | FORM_STYLE_INDICATOR)
                          : (style & ~static_cast<unsigned long>(FORM_STYLE_INDICATOR)));
}

void bWidget::setSoftkey(int key, const String& text)
{
    int k = key == 0 ? 0 : 1;
    Softkey sk = softkeyOf(k);
    unsigned long bit = softkeyBit(k);
    unsigned long style = GetFormStyle();
    bool want = !text.IsEmpty();
    bool has = (style & bit) != 0;
    // The listener changes only together with the style bit, so a mere change of text does not
    // register it twice.
    if (want != has) {
        SetFormStyle(want ? (style | bit) : (style & ~bit));
        if (want) AddSoftkeyActionListener(sk, *this);
        else RemoveSoftkeyActionListener(sk, *this);
    }
    if (GetFormStyle() & bit) {
        // The action id equals the key number, so controlCommand() receives 0 or 1.
        SetSoftkeyActionId(sk, k);
        SetSoftkeyText(sk, text);
    }
}

void bWidget::enableSoftkey(int key, bool enabled) { SetSoftkeyEnabled(softkeyOf(key == 0 ? 0 : 1), enabled); }

void bWidget::setOptionkey(bool on)
{
    unsigned long style = GetFormStyle();
    bool has = (style & FORM_STYLE_OPTIONKEY) != 0;
    if (on != has) {
        SetFormStyle(on ? (style | FORM_STYLE_OPTIONKEY) : (style & ~static_cast<unsigned long>(FORM_STYLE_OPTIONKEY)));
        if (on) AddOptionkeyActionListener(*this);
        else RemoveOptionkeyActionListener(*this);
    }
    // Follows on from the softkey ids 0 and 1, so controlCommand() can tell all three apart.
    SetOptionkeyActionId(2);
}
