#pragma once
// A modal message box drawn by the platform over the current form. While it
// is up, input goes to the box only; other events keep arriving, and every
// frame presented meanwhile shows the form with the box laid over it (the
// frame buffer keeps the form's own pixels). Its look comes from the
// application's resources (MessageBoxLook.h). Headless, it is answered by the
// device profile's policy. Each box is logged to stderr as
//   msgbox: title="..." text="..." style=N result=N

#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/String.h"
#include "platform/graphics/Types.h"
#include "platform/ui/MessageBoxLook.h"
#include "platform/ui/TouchEventInfo.h"

namespace Osp { namespace Graphics {
class Canvas;
class Font;
}}  // namespace Osp::Graphics

namespace Osp { namespace Ui { namespace Controls {

enum MessageBoxStyle {
    MSGBOX_STYLE_NONE = 0,
    MSGBOX_STYLE_OK = 1,
    MSGBOX_STYLE_CANCEL = 2,
    MSGBOX_STYLE_OKCANCEL = 3,
    MSGBOX_STYLE_YESNO = 4,
    MSGBOX_STYLE_YESNOCANCEL = 5,
    MSGBOX_STYLE_ABORTRETRYIGNORE = 6,
    MSGBOX_STYLE_CANCELTRYCONTINUE = 7,
};

enum ModalResult {
    MSGBOX_RESULT_CLOSE = 0,  // closed without an answer, or timed out
    MSGBOX_RESULT_OK = 1,
    MSGBOX_RESULT_CANCEL = 2,
    MSGBOX_RESULT_YES = 3,
    MSGBOX_RESULT_NO = 4,
    MSGBOX_RESULT_ABORT = 5,
    MSGBOX_RESULT_TRY = 6,
    MSGBOX_RESULT_RETRY = 7,
    MSGBOX_RESULT_IGNORE = 8,
    MSGBOX_RESULT_CONTINUE = 9,
};

class MessageBox : public Osp::Base::Object {
public:
    MessageBox() = default;
    ~MessageBox() override;

    // timeout in ms on the device clock; 0: no timeout. E_INVALID_ARG for an unknown style.
    result Construct(const Osp::Base::String& title, const Osp::Base::String& text, MessageBoxStyle style,
                     unsigned long timeout = 0);
    // Blocks (running a nested event loop) until answered or timed out.
    // E_INVALID_STATE before Construct or while this box is already up.
    result ShowAndWait(int& modalResult);

    MessageBoxStyle GetStyle() const { return m_style; }
    // Where button index sits on the screen while the box is up (empty when none).
    Osp::Graphics::Rectangle GetButtonBounds(int index) const;

    // The box that input goes to now, or null.
    static MessageBox* GetActive();
    // Lays every box that is up (nested ones in order) over the screen's
    // frame buffer; false when none is up.
    static bool DrawActiveOver();
    // Input while the box is up (called by the input sink).
    void HandleTouch(TouchStatus kind, int x, int y);
    void HandleKey(int keyCode, bool pressed);

    // The answers a "yes" and a "no" stand for in a style (keys, headless policy).
    static int PositiveResult(MessageBoxStyle style);
    static int NegativeResult(MessageBoxStyle style);

private:
    struct Button {
        int result;
        Osp::Graphics::Rectangle rect;
    };
    void layout();
    void drawOver(Osp::Graphics::Canvas& canvas) const;
    void finish(int result);

    Osp::Base::String m_title;
    Osp::Base::String m_text;
    MessageBoxStyle m_style = MSGBOX_STYLE_NONE;
    unsigned long m_timeout = 0;
    bool m_constructed = false;
    bool m_showing = false;
    bool m_answered = false;
    int m_result = MSGBOX_RESULT_CLOSE;
    Osp::Graphics::Rectangle m_box;
    std::vector<Button> m_buttons;
    std::vector<Osp::Base::String> m_lines;  // the text, wrapped to the box
    int m_titleHeight = 0;
    int m_lineHeight = 0;
    MessageBoxLook m_look;
    std::unique_ptr<Osp::Graphics::Font> m_titleFont;
    std::unique_ptr<Osp::Graphics::Font> m_textFont;
    std::unique_ptr<Osp::Graphics::Font> m_buttonFont;
    int m_pressedButton = -1;
    MessageBox* m_previous = nullptr;  // the box below, when boxes nest
};

}}}  // namespace Osp::Ui::Controls
