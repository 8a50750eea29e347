/*
 * Defines the form type that a frame owns and the input code drives. An application sets style
 * bits, texts and action ids and registers listeners; the platform then calls the Raise methods,
 * which for soft keys and the option key first check that the form has the key. The setters only
 * store values and do not request a redraw, so a change is seen after the next draw.
 */
#pragma once
// A full-screen form: style bits (title, indicator, soft keys, option key),
// title text, soft keys with action ids, orientation, and the listeners that
// receive its touch, key, action and orientation events.

#include <vector>

#include "platform/base/String.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/Control.h"
#include "platform/ui/IActionEventListener.h"
#include "platform/ui/IKeyEventListener.h"
#include "platform/ui/IOrientationEventListener.h"
#include "platform/ui/ITouchEventListener.h"
#include "platform/ui/Orientation.h"

namespace Osp { namespace Ui { namespace Controls {

// Bits to be combined with or; for example 0x1 | 0x10 = 0x11 gives a title and soft key 0 only.
enum FormStyle {
    FORM_STYLE_NORMAL = 0x0,
    FORM_STYLE_TITLE = 0x1,
    FORM_STYLE_INDICATOR = 0x2,
    FORM_STYLE_SOFTKEY_0 = 0x10,
    FORM_STYLE_SOFTKEY_1 = 0x20,
    FORM_STYLE_OPTIONKEY = 0x40,
};

// The values match the index of the per-key arrays; SOFTKEY_COUNT is their size and not a key.
enum Softkey { SOFTKEY_0 = 0, SOFTKEY_1 = 1, SOFTKEY_COUNT = 2 };

enum HorizontalAlignment { ALIGNMENT_LEFT = 0, ALIGNMENT_CENTER = 1, ALIGNMENT_RIGHT = 2 };

class Form : public Control {
public:
    Form();
    ~Form() override;

    // The form covers the whole screen of the device profile.
    result Construct(unsigned long formStyle);
    unsigned long GetFormStyle() const { return m_style; }
    // Replaces the whole set of bits, so include the ones to keep. Texts, ids and listeners of a
    // key that loses its bit stay stored.
    void SetFormStyle(unsigned long formStyle) { m_style = formStyle; }
    bool HasTitle() const { return (m_style & FORM_STYLE_TITLE) != 0; }
    bool HasIndicator() const { return (m_style & FORM_STYLE_INDICATOR) != 0; }
    bool HasSoftkey(Softkey key) const;
    bool HasOptionkey() const { return (m_style & FORM_STYLE_OPTIONKEY) != 0; }

    // Leaving out align sets the alignment to centre, whatever it was before.
    result SetTitleText(const Osp::Base::String& title, HorizontalAlignment align = ALIGNMENT_CENTER);
    Osp::Base::String GetTitleText() const { return m_title; }
    HorizontalAlignment GetTitleTextHorizontalAlignment() const { return m_titleAlign; }

    void SetSoftkeyText(Softkey key, const Osp::Base::String& text);
    Osp::Base::String GetSoftkeyText(Softkey key) const;
    void SetSoftkeyActionId(Softkey key, int actionId);
    int GetSoftkeyActionId(Softkey key) const;
    // Disabling a key blocks RaiseSoftkey for it but keeps its text, id and listeners.
    void SetSoftkeyEnabled(Softkey key, bool enable);
    bool IsSoftkeyEnabled(Softkey key) const;
    void AddSoftkeyActionListener(Softkey key, IActionEventListener& listener);
    void RemoveSoftkeyActionListener(Softkey key, IActionEventListener& listener);

    void SetOptionkeyActionId(int actionId) { m_optionId = actionId; }
    int GetOptionkeyActionId() const { return m_optionId; }
    void AddOptionkeyActionListener(IActionEventListener& listener);
    void RemoveOptionkeyActionListener(IActionEventListener& listener);

    // Only records the setting; deliverOrientation raises turn events only for the two automatic
    // ones.
    void SetOrientation(Orientation orientation) { m_orientation = orientation; }
    Orientation GetOrientation() const { return m_orientation; }
    OrientationStatus GetOrientationStatus() const { return m_orientationStatus; }
    void AddOrientationEventListener(IOrientationEventListener& listener);
    void RemoveOrientationEventListener(IOrientationEventListener& listener);

    void AddTouchEventListener(ITouchEventListener& listener);
    void RemoveTouchEventListener(ITouchEventListener& listener);
    void AddKeyEventListener(IKeyEventListener& listener);
    void RemoveKeyEventListener(IKeyEventListener& listener);

    // A canvas on the screen's frame buffer; the caller owns it. Null on failure.
    Osp::Graphics::Canvas* GetCanvasN() const;

    // Platform side: raise events to the listeners (input sink, automation).
    // A disabled soft key and a form without the key raise nothing.
    void RaiseSoftkey(Softkey key);
    // Unlike a soft key, the option key has no enabled flag; the style bit alone decides.
    void RaiseOptionkey();
    void RaiseOrientation(OrientationStatus status);
    void RaiseTouch(TouchStatus status, const Osp::Graphics::Point& start, const Osp::Graphics::Point& current);
    void RaiseKey(KeyStatus status, KeyCode key);

private:
    // The body is in Form.cpp, so only code there can use it.
    template <class L> static void removeFrom(std::vector<L*>& list, L* l);

    unsigned long m_style = FORM_STYLE_NORMAL;
    Osp::Base::String m_title;
    // Left applies only until SetTitleText is called, whose default is centre.
    HorizontalAlignment m_titleAlign = ALIGNMENT_LEFT;
    Osp::Base::String m_softText[SOFTKEY_COUNT];
    // -1 until set; RaiseSoftkey passes it to the listeners as it is.
    int m_softId[SOFTKEY_COUNT] = {-1, -1};
    bool m_softEnabled[SOFTKEY_COUNT] = {true, true};
    std::vector<IActionEventListener*> m_softListeners[SOFTKEY_COUNT];
    int m_optionId = -1;
    std::vector<IActionEventListener*> m_optionListeners;
    Orientation m_orientation = ORIENTATION_PORTRAIT;
    OrientationStatus m_orientationStatus = ORIENTATION_STATUS_PORTRAIT;
    std::vector<IOrientationEventListener*> m_orientationListeners;
    std::vector<ITouchEventListener*> m_touchListeners;
    std::vector<IKeyEventListener*> m_keyListeners;
};

}}}  // namespace Osp::Ui::Controls
