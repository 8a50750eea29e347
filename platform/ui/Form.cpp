/*
 * Stores a form's settings and passes platform events on to the registered listeners. Soft key
 * data lives in arrays indexed through slot(), and the listener lists are changed through addTo
 * and removeFrom. The input code calls the Raise methods, which call the listeners in the order
 * they were added. Listeners are held as bare pointers and not owned, so one must be removed
 * before it is destroyed.
 */
#include "platform/ui/Form.h"

#include <algorithm>

#include "platform/device/FrameBuffer.h"
#include "platform/ui/internal/InputSink.h"

namespace Osp { namespace Ui { namespace Controls {

using namespace Osp::Base;

Form::Form() = default;

Form::~Form()
{
    // A form that dies while it receives input must unhook itself, or the next event would go to a
    // deleted object.
    if (inputForm() == this) setInputForm(nullptr);
}

template <class L> void Form::removeFrom(std::vector<L*>& list, L* l)
{
    list.erase(std::remove(list.begin(), list.end(), l), list.end());
}

template <class L> static void addTo(std::vector<L*>& list, L* l)
{
    // Adding the same listener twice keeps one entry, so it gets an event once and one removal is
    // enough.
    if (std::find(list.begin(), list.end(), l) == list.end()) list.push_back(l);
}

result Form::Construct(unsigned long formStyle)
{
    m_style = formStyle;
    return E_SUCCESS;
}

bool Form::HasSoftkey(Softkey key) const
{
    unsigned long bit = key == SOFTKEY_0 ? FORM_STYLE_SOFTKEY_0 : FORM_STYLE_SOFTKEY_1;
    return (m_style & bit) != 0;
}

result Form::SetTitleText(const String& title, HorizontalAlignment align)
{
    m_title = title;
    m_titleAlign = align;
    return E_SUCCESS;
}

// Any key other than SOFTKEY_0 maps to index 1, which keeps the index inside the two-element
// arrays.
static int slot(Softkey key) { return key == SOFTKEY_0 ? 0 : 1; }

void Form::SetSoftkeyText(Softkey key, const String& text) { m_softText[slot(key)] = text; }
String Form::GetSoftkeyText(Softkey key) const { return m_softText[slot(key)]; }
void Form::SetSoftkeyActionId(Softkey key, int actionId) { m_softId[slot(key)] = actionId; }
int Form::GetSoftkeyActionId(Softkey key) const { return m_softId[slot(key)]; }
void Form::SetSoftkeyEnabled(Softkey key, bool enable) { m_softEnabled[slot(key)] = enable; }
bool Form::IsSoftkeyEnabled(Softkey key) const { return m_softEnabled[slot(key)]; }

void Form::AddSoftkeyActionListener(Softkey key, IActionEventListener& l) { addTo(m_softListeners[slot(key)], &l); }
void Form::RemoveSoftkeyActionListener(Softkey key, IActionEventListener& l)
{
    removeFrom(m_softListeners[slot(key)], &l);
}
void Form::AddOptionkeyActionListener(IActionEventListener& l) { addTo(m_optionListeners, &l); }
void Form::RemoveOptionkeyActionListener(IActionEventListener& l) { removeFrom(m_optionListeners, &l); }
void Form::AddOrientationEventListener(IOrientationEventListener& l) { addTo(m_orientationListeners, &l); }
void Form::RemoveOrientationEventListener(IOrientationEventListener& l) { removeFrom(m_orientationListeners, &l); }
void Form::AddTouchEventListener(ITouchEventListener& l) { addTo(m_touchListeners, &l); }
void Form::RemoveTouchEventListener(ITouchEventListener& l) { removeFrom(m_touchListeners, &l); }
void Form::AddKeyEventListener(IKeyEventListener& l) { addTo(m_keyListeners, &l); }
void Form::RemoveKeyEventListener(IKeyEventListener& l) { removeFrom(m_keyListeners, &l); }

Osp::Graphics::Canvas* Form::GetCanvasN() const
{
    Device::FrameBuffer& fb = Device::screenBuffer();
    // The screen buffer may not have a size yet when a canvas is first asked for.
    if (fb.width <= 0 || fb.height <= 0) fb.resize();
    auto* canvas = new Osp::Graphics::Canvas;
    if (IsFailed(canvas->Construct())) {
        delete canvas;
        // Failure shows both as a null canvas and as E_SYSTEM in the last result; the code from
        // Construct is not passed on.
        SetLastResult(E_SYSTEM);
        return nullptr;
    }
    SetLastResult(E_SUCCESS);
    return canvas;
}

// Listeners are copied before the calls: a handler may add or remove listeners.

void Form::RaiseSoftkey(Softkey key)
{
    int s = slot(key);
    if (!HasSoftkey(key) || !m_softEnabled[s]) return;
    // The copy still calls a listener that an earlier handler has just removed, so that listener
    // must stay alive until the round ends.
    auto listeners = m_softListeners[s];
    // The id is read for each call, so a handler that changes it affects the listeners after it.
    for (auto* l : listeners) l->OnActionPerformed(*this, m_softId[s]);
}

void Form::RaiseOptionkey()
{
    if (!HasOptionkey()) return;
    auto listeners = m_optionListeners;
    for (auto* l : listeners) l->OnActionPerformed(*this, m_optionId);
}

void Form::RaiseOrientation(OrientationStatus status)
{
    // Stored before the calls, so GetOrientationStatus already returns the new status inside a
    // handler.
    m_orientationStatus = status;
    auto listeners = m_orientationListeners;
    for (auto* l : listeners) l->OnOrientationChanged(*this, status);
}

void Form::RaiseTouch(TouchStatus status, const Osp::Graphics::Point& start, const Osp::Graphics::Point& current)
{
    TouchEventInfo info(status, start, current);
    auto listeners = m_touchListeners;
    for (auto* l : listeners) {
        switch (status) {
        case TOUCH_PRESSED: l->OnTouchPressed(*this, current, info); break;
        case TOUCH_LONG_PRESSED: l->OnTouchLongPressed(*this, current, info); break;
        case TOUCH_RELEASED: l->OnTouchReleased(*this, current, info); break;
        case TOUCH_MOVED: l->OnTouchMoved(*this, current, info); break;
        case TOUCH_DOUBLE_PRESSED: l->OnTouchDoublePressed(*this, current, info); break;
        case TOUCH_FOCUS_IN: l->OnTouchFocusIn(*this, current, info); break;
        case TOUCH_FOCUS_OUT: l->OnTouchFocusOut(*this, current, info); break;
        }
    }
}

void Form::RaiseKey(KeyStatus status, KeyCode key)
{
    auto listeners = m_keyListeners;
    for (auto* l : listeners) {
        switch (status) {
        case KEY_PRESSED: l->OnKeyPressed(*this, key); break;
        case KEY_RELEASED: l->OnKeyReleased(*this, key); break;
        case KEY_LONGPRESSED: l->OnKeyLongPressed(*this, key); break;
        }
    }
}

}}}  // namespace Osp::Ui::Controls
