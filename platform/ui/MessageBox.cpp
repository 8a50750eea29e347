/*
 * Shows a modal box over the screen and blocks its caller until it is answered or times out.
 * ShowAndWait puts the box on a stack linked through m_previous with s_active on top, lays it out,
 * presents the screen and runs a nested event loop. Meanwhile the input code finds the box through
 * GetActive and hands it touches and keys, which end the wait through finish. DrawActiveOver
 * paints the stacked boxes. Construct must come before ShowAndWait, and a box that is showing
 * cannot be constructed or shown again.
 */
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/device/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Form.h"
#include "platform/ui/KeyCode.h"
#include "platform/ui/internal/InputSink.h"
#include "platform/ui/internal/ScreenLink.h"

namespace Osp { namespace Ui { namespace Controls {

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

MessageBox* s_active = nullptr;

// Results of a style's buttons from left to right; only the first count entries are meaningful.
struct StyleButtons {
    int count;
    int results[3];
};

StyleButtons buttonsOf(MessageBoxStyle style)
{
    switch (style) {
    case MSGBOX_STYLE_OK: return {1, {MSGBOX_RESULT_OK}};
    case MSGBOX_STYLE_CANCEL: return {1, {MSGBOX_RESULT_CANCEL}};
    case MSGBOX_STYLE_OKCANCEL: return {2, {MSGBOX_RESULT_OK, MSGBOX_RESULT_CANCEL}};
    case MSGBOX_STYLE_YESNO: return {2, {MSGBOX_RESULT_YES, MSGBOX_RESULT_NO}};
    case MSGBOX_STYLE_YESNOCANCEL: return {3, {MSGBOX_RESULT_YES, MSGBOX_RESULT_NO, MSGBOX_RESULT_CANCEL}};
    case MSGBOX_STYLE_ABORTRETRYIGNORE: return {3, {MSGBOX_RESULT_ABORT, MSGBOX_RESULT_RETRY, MSGBOX_RESULT_IGNORE}};
    case MSGBOX_STYLE_CANCELTRYCONTINUE: return {3, {MSGBOX_RESULT_CANCEL, MSGBOX_RESULT_TRY, MSGBOX_RESULT_CONTINUE}};
    default: return {0, {}};
    }
}

const char* labelOf(int result)
{
    switch (result) {
    case MSGBOX_RESULT_OK: return "OK";
    case MSGBOX_RESULT_CANCEL: return "Cancel";
    case MSGBOX_RESULT_YES: return "Yes";
    case MSGBOX_RESULT_NO: return "No";
    case MSGBOX_RESULT_ABORT: return "Abort";
    case MSGBOX_RESULT_TRY: return "Try";
    case MSGBOX_RESULT_RETRY: return "Retry";
    case MSGBOX_RESULT_IGNORE: return "Ignore";
    case MSGBOX_RESULT_CONTINUE: return "Continue";
    default: return "";
    }
}

// One line of log output: quotes and line breaks escaped.
std::string quoted(const String& s)
{
    std::string out = "\"";
    for (char c : s.ToUtf8()) {
        // Backslashes are escaped as well, so a typed \n and a real line break stay distinct in
        // the log.
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out + "\"";
}

bool inside(const Rectangle& r, int x, int y)
{
    // Right and bottom edges are outside: x 10 with width 5 covers 10 to 14, so adjoining
    // rectangles share no pixel.
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

int textWidth(const Font* font, const String& s)
{
    // Text that cannot be measured counts as width 0, so without a font wrap() breaks only at
    // explicit line breaks.
    if (!font || s.IsEmpty()) return 0;
    Dimension d;
    if (IsFailed(font->GetTextExtent(s, s.GetLength(), d))) return 0;
    return d.width;
}

// Word wrap to maxWidth; explicit line breaks are kept. A word wider than the
// line is cut by characters.
std::vector<String> wrap(const Font* font, const String& text, int maxWidth)
{
    std::vector<String> lines;
    String line;
    String word;
    // Moves the finished word to the current line if it fits with a space before it; otherwise
    // closes that line and starts the next with the word.
    auto flushWord = [&] {
        if (word.IsEmpty()) return;
        String candidate = line.IsEmpty() ? word : line + String(" ") + word;
        if (textWidth(font, candidate) <= maxWidth) {
            line = candidate;
        } else {
            if (!line.IsEmpty()) lines.push_back(line);
            line.Clear();
            String piece;
            for (int i = 0; i < word.GetLength(); ++i) {
                String next = piece + String(word[i]);
                // The check for an empty piece lets a character wider than the line through, so no
                // empty piece is stored.
                if (!piece.IsEmpty() && textWidth(font, next) > maxWidth) {
                    lines.push_back(piece);
                    piece = String(word[i]);
                } else {
                    piece = next;
                }
            }
            line = piece;
        }
        word.Clear();
    };
    for (int i = 0; i < text.GetLength(); ++i) {
        char16_t c = text[i];
        if (c == u'\n') {
            flushWord();
            // Pushed even when empty, which keeps blank lines: a, two breaks, b gives three lines.
            lines.push_back(line);
            line.Clear();
        } else if (c == u' ' || c == u'\t') {
            flushWord();
        } else if (c != u'\r') {
            // Carriage returns are dropped, so a CR LF pair counts as one break.
            word.Append(c);
        }
    }
    flushWord();
    if (!line.IsEmpty()) lines.push_back(line);
    return lines;
}

std::unique_ptr<Font> makeFont(const std::string& file, int style, int size)
{
    auto f = std::make_unique<Font>();
    result r = file.empty() ? f->Construct(style, size) : f->Construct(String::FromUtf8(file), style, size);
    // A null font is allowed: layout then uses estimated heights and drawOver skips the text that
    // needs it.
    if (IsFailed(r)) return nullptr;
    return f;
}

// A filled rectangle with round corners of radius r.
void fillRounded(Canvas& canvas, uint32_t argb, const Rectangle& b, int r)
{
    const Color c(argb);
    r = std::min({r, b.width / 2, b.height / 2});
    if (r <= 0) {
        canvas.FillRectangle(c, b);
        return;
    }
    // The body is three strips with an ellipse in each corner. For 100 x 64 and r = 14, d is 28:
    // the middle strip is 72 wide, the side strips are 14 wide and 36 high.
    const int d = 2 * r;
    canvas.FillRectangle(c, Rectangle(b.x + r, b.y, b.width - d, b.height));
    canvas.FillRectangle(c, Rectangle(b.x, b.y + r, r, b.height - d));
    canvas.FillRectangle(c, Rectangle(b.x + b.width - r, b.y + r, r, b.height - d));
    canvas.FillEllipse(c, Rectangle(b.x, b.y, d, d));
    canvas.FillEllipse(c, Rectangle(b.x + b.width - d, b.y, d, d));
    canvas.FillEllipse(c, Rectangle(b.x, b.y + b.height - d, d, d));
    canvas.FillEllipse(c, Rectangle(b.x + b.width - d, b.y + b.height - d, d, d));
}

// PAD is both the box's margin to the screen edges and the spacing inside it; GAP separates
// buttons.
constexpr int PAD = 24;
constexpr int GAP = 12;
constexpr int BUTTON_H = 64;
constexpr int RADIUS = 14;

}  // namespace

MessageBox::~MessageBox()
{
    if (s_active == this) s_active = m_previous;
}

result MessageBox::Construct(const String& title, const String& text, MessageBoxStyle style, unsigned long timeout)
{
    if (style < MSGBOX_STYLE_NONE || style > MSGBOX_STYLE_CANCELTRYCONTINUE) return E_INVALID_ARG;
    if (m_showing) return E_INVALID_STATE;
    m_title = title;
    m_text = text;
    m_style = style;
    m_timeout = timeout;
    m_constructed = true;
    return E_SUCCESS;
}

MessageBox* MessageBox::GetActive() { return s_active; }

Rectangle MessageBox::GetButtonBounds(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size())) return Rectangle();
    return m_buttons[static_cast<size_t>(index)].rect;
}

// Result for the yes and OK keys and the headless YES answer; drawOver also highlights the button
// with this result. A box without buttons gives CLOSE.
int MessageBox::PositiveResult(MessageBoxStyle style)
{
    switch (style) {
    case MSGBOX_STYLE_OK:
    case MSGBOX_STYLE_OKCANCEL: return MSGBOX_RESULT_OK;
    case MSGBOX_STYLE_CANCEL: return MSGBOX_RESULT_CANCEL;
    case MSGBOX_STYLE_YESNO:
    case MSGBOX_STYLE_YESNOCANCEL: return MSGBOX_RESULT_YES;
    case MSGBOX_STYLE_ABORTRETRYIGNORE: return MSGBOX_RESULT_RETRY;
    case MSGBOX_STYLE_CANCELTRYCONTINUE: return MSGBOX_RESULT_CONTINUE;
    default: return MSGBOX_RESULT_CLOSE;
    }
}

// Result for the no key and for headless runs that answer neither YES nor TIMEOUT. With a single
// button it equals the positive result.
int MessageBox::NegativeResult(MessageBoxStyle style)
{
    switch (style) {
    case MSGBOX_STYLE_OK: return MSGBOX_RESULT_OK;
    case MSGBOX_STYLE_YESNO:
    case MSGBOX_STYLE_YESNOCANCEL: return MSGBOX_RESULT_NO;
    case MSGBOX_STYLE_CANCEL:
    case MSGBOX_STYLE_OKCANCEL:
    case MSGBOX_STYLE_CANCELTRYCONTINUE: return MSGBOX_RESULT_CANCEL;
    case MSGBOX_STYLE_ABORTRETRYIGNORE: return MSGBOX_RESULT_ABORT;
    default: return MSGBOX_RESULT_CLOSE;
    }
}

// Works out fonts, wrapped lines and rectangles for the current screen size. It must run before
// the box is presented, since drawOver and HandleTouch rely on what it stores.
void MessageBox::layout()
{
    Device::FrameBuffer& fb = Device::screenBuffer();
    if (fb.width <= 0 || fb.height <= 0) fb.resize();
    const int W = fb.width, H = fb.height;

    m_look = MessageBoxLook::current();
    const int size = m_look.fontSize;
    m_titleFont = makeFont(m_look.fontFile, FONT_STYLE_BOLD, size + 4);
    m_textFont = makeFont(m_look.fontFile, FONT_STYLE_PLAIN, size);
    m_buttonFont = makeFont(m_look.fontFile, FONT_STYLE_BOLD, size);
    m_titleHeight = (m_titleFont ? m_titleFont->GetMaxHeight() : size + 10) + PAD;
    m_lineHeight = (m_textFont ? m_textFont->GetMaxHeight() : size + 6) + 4;

    // On a screen 480 wide the box is 432 wide and text wraps at 384; a result under 120 uses the
    // full width instead.
    int boxW = W - 2 * PAD;
    if (boxW < 120) boxW = W;
    m_lines = wrap(m_textFont.get(), m_text, boxW - 2 * PAD);
    StyleButtons sb = buttonsOf(m_style);
    // Height of all but the text. Two buttons and no title give 48 + 88 = 136; on a screen 800
    // high with lines of 30, maxLines is (800 - 48 - 136) / 30 = 20.
    int fixedH = (m_title.IsEmpty() ? 0 : m_titleHeight) + 2 * PAD + (sb.count ? BUTTON_H + PAD : 0);
    int maxLines = (H - 2 * PAD - fixedH) / m_lineHeight;
    // One line is kept even when the fixed parts fill the screen; lines beyond the limit are cut
    // off without a mark.
    if (maxLines < 1) maxLines = 1;
    if (static_cast<int>(m_lines.size()) > maxLines) m_lines.resize(static_cast<size_t>(maxLines));
    int boxH = fixedH + static_cast<int>(m_lines.size()) * m_lineHeight;
    m_box = Rectangle((W - boxW) / 2, (H - boxH) / 2, boxW, boxH);

    m_buttons.clear();
    if (sb.count) {
        // Buttons share the inner width equally. With a box of 432 at x 24 and three buttons, each
        // is (432 - 48 - 24) / 3 = 120 wide, at x 48, 180 and 312.
        int bw = (boxW - 2 * PAD - (sb.count - 1) * GAP) / sb.count;
        int by = m_box.y + boxH - PAD - BUTTON_H;
        for (int i = 0; i < sb.count; ++i)
            m_buttons.push_back(Button{sb.results[i], Rectangle(m_box.x + PAD + i * (bw + GAP), by, bw, BUTTON_H)});
    }
}

void MessageBox::drawOver(Canvas& canvas) const
{
    const Device::FrameBuffer& fb = Device::screenBuffer();
    canvas.FillRectangle(Color(m_look.shade), Rectangle(0, 0, fb.width, fb.height));
    fillRounded(canvas, m_look.border, Rectangle(m_box.x - 2, m_box.y - 2, m_box.width + 4, m_box.height + 4),
                RADIUS + 2);
    fillRounded(canvas, m_look.panel, m_box, RADIUS);
    int y = m_box.y + PAD;
    if (!m_title.IsEmpty()) {
        if (m_titleFont) {
            canvas.SetFont(*m_titleFont);
            canvas.SetForegroundColor(Color(m_look.title));
            canvas.DrawText(Point(m_box.x + PAD, y), m_title);
        }
        y += m_titleHeight;
        // The title height includes PAD, so going half of it back puts the line in the middle of
        // the gap below the title.
        canvas.FillRectangle(Color(m_look.border), Rectangle(m_box.x + PAD, y - PAD / 2, m_box.width - 2 * PAD, 1));
    }
    if (m_textFont) {
        canvas.SetFont(*m_textFont);
        canvas.SetForegroundColor(Color(m_look.text));
        for (const String& line : m_lines) {
            canvas.DrawText(Point(m_box.x + PAD, y), line);
            y += m_lineHeight;
        }
    }
    const int positive = PositiveResult(m_style);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const Button& b = m_buttons[i];
        const bool main = b.result == positive;
        const bool pressed = static_cast<int>(i) == m_pressedButton;
        uint32_t fill = main ? m_look.defaultButton : m_look.button;
        // Shifting halves the three colour channels at once; the mask drops the bits that cross
        // into the next channel, and alpha is kept. 0xFF804020 becomes 0xFF402010.
        if (pressed) fill = (fill & 0xFF000000u) | ((fill >> 1) & 0x007F7F7Fu);  // darker while held
        fillRounded(canvas, fill, b.rect, RADIUS);
        if (!m_buttonFont) continue;
        String label(labelOf(b.result));
        canvas.SetFont(*m_buttonFont);
        canvas.SetForegroundColor(Color(main ? m_look.defaultText : m_look.buttonText));
        int tw = textWidth(m_buttonFont.get(), label);
        int th = m_buttonFont->GetMaxHeight();
        canvas.DrawText(Point(b.rect.x + (b.rect.width - tw) / 2, b.rect.y + (b.rect.height - th) / 2), label);
    }
}

bool MessageBox::DrawActiveOver()
{
    if (!s_active) return false;
    std::vector<const MessageBox*> boxes;
    // Collected from the top down and drawn in reverse, so the newest box ends up over the older
    // ones.
    for (const MessageBox* b = s_active; b; b = b->m_previous) boxes.push_back(b);
    Canvas canvas;
    if (IsFailed(canvas.Construct())) return false;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) (*it)->drawOver(canvas);
    return true;
}

void MessageBox::finish(int result)
{
    // The first answer wins: later touches or keys before the loop ends do not change the result.
    if (m_answered) return;
    m_answered = true;
    m_result = result;
}

// The caller gets modalResult only with E_SUCCESS; with E_INVALID_STATE it is left untouched.
result MessageBox::ShowAndWait(int& modalResult)
{
    if (!m_constructed || m_showing) return E_INVALID_STATE;
    m_showing = true;
    m_answered = false;
    m_result = MSGBOX_RESULT_CLOSE;
    m_pressedButton = -1;
    m_previous = s_active;
    s_active = this;

    layout();
    presentScreen();  // the form as it is, with the box over it

    Device::Clock& clk = Device::clock();
    // -1 stands for no deadline; outside headless runs a timeout of 0 therefore waits for an
    // answer without limit.
    const long long deadline = m_timeout > 0 ? clk.nowMs() + static_cast<long long>(m_timeout) : -1;
    const Device::DeviceProfile& p = Device::profile();
    if (p.headless) {
        // A box without buttons can only time out; one that never times out
        // would hang an automated run, so it closes at once.
        bool waits = m_style == MSGBOX_STYLE_NONE || p.boxAnswer == Device::BoxAnswer::TIMEOUT;
        if (!waits) finish(p.boxAnswer == Device::BoxAnswer::YES ? PositiveResult(m_style) : NegativeResult(m_style));
        else if (deadline < 0) finish(MSGBOX_RESULT_CLOSE);
    }
    Device::EventLoop::instance().runNested([&] { return m_answered || (deadline >= 0 && clk.nowMs() >= deadline); });

    // Taken off the stack before the presentScreen below, so the box is no longer among those
    // DrawActiveOver paints.
    s_active = m_previous;
    m_previous = nullptr;
    m_showing = false;
    // Without an answer the wait ended by timeout, which reports CLOSE.
    modalResult = m_answered ? m_result : MSGBOX_RESULT_CLOSE;
    std::fprintf(stderr, "msgbox: title=%s text=%s style=%d result=%d\n", quoted(m_title).c_str(),
                 quoted(m_text).c_str(), static_cast<int>(m_style), modalResult);
    std::fflush(stderr);

    // The frame buffer still holds the form alone: showing it removes the box
    // at once; the form then paints whatever changed meanwhile.
    presentScreen();
    if (Form* form = inputForm()) form->RequestRedraw(true);
    return E_SUCCESS;
}

// A button answers only when press and release hit the same one; sliding off before letting go
// cancels. Moves leave the held button as it is.
void MessageBox::HandleTouch(TouchStatus kind, int x, int y)
{
    int hit = -1;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (inside(m_buttons[i].rect, x, y)) hit = static_cast<int>(i);
    const int pressedBefore = m_pressedButton;
    if (kind == TOUCH_PRESSED) {
        m_pressedButton = hit;
    } else if (kind == TOUCH_RELEASED) {
        if (m_buttons.empty()) {
            if (inside(m_box, x, y)) finish(MSGBOX_RESULT_CLOSE);  // a notice closes on a tap
        } else if (hit >= 0 && hit == m_pressedButton) {
            finish(m_buttons[static_cast<size_t>(hit)].result);
        }
        m_pressedButton = -1;
    }
    // The held button shows pressed.
    if (m_pressedButton != pressedBefore && !m_answered) presentScreen();
}

void MessageBox::HandleKey(int keyCode, bool pressed)
{
    // Answers come on the press; releases and other keys are swallowed, so the form does not see
    // them.
    if (!pressed) return;
    if (keyCode == KEY_YES || keyCode == KEY_OK) finish(PositiveResult(m_style));
    else if (keyCode == KEY_NO) finish(NegativeResult(m_style));
}

}}}  // namespace Osp::Ui::Controls
