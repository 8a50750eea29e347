#include "platform/ui/MessageBox.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/device/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/EventLoop.h"
#include "platform/device/FrameBuffer.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Font.h"
#include "platform/ui/internal/InputSink.h"
#include "platform/ui/Form.h"
#include "platform/ui/KeyCode.h"
#include "platform/ui/internal/ScreenLink.h"

namespace Osp { namespace Ui { namespace Controls {

using namespace Osp::Base;
using namespace Osp::Graphics;

namespace {

MessageBox* s_active = nullptr;

struct StyleButtons { int count; int results[3]; };

StyleButtons buttonsOf(MessageBoxStyle style)
{
    switch (style) {
    case MSGBOX_STYLE_OK: return {1, {MSGBOX_RESULT_OK}};
    case MSGBOX_STYLE_CANCEL: return {1, {MSGBOX_RESULT_CANCEL}};
    case MSGBOX_STYLE_OKCANCEL: return {2, {MSGBOX_RESULT_OK, MSGBOX_RESULT_CANCEL}};
    case MSGBOX_STYLE_YESNO: return {2, {MSGBOX_RESULT_YES, MSGBOX_RESULT_NO}};
    case MSGBOX_STYLE_YESNOCANCEL: return {3, {MSGBOX_RESULT_YES, MSGBOX_RESULT_NO, MSGBOX_RESULT_CANCEL}};
    case MSGBOX_STYLE_ABORTRETRYIGNORE:
        return {3, {MSGBOX_RESULT_ABORT, MSGBOX_RESULT_RETRY, MSGBOX_RESULT_IGNORE}};
    case MSGBOX_STYLE_CANCELTRYCONTINUE:
        return {3, {MSGBOX_RESULT_CANCEL, MSGBOX_RESULT_TRY, MSGBOX_RESULT_CONTINUE}};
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
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out + "\"";
}

bool inside(const Rectangle& r, int x, int y)
{
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

int textWidth(const Font* font, const String& s)
{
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
            lines.push_back(line);
            line.Clear();
        } else if (c == u' ' || c == u'\t') {
            flushWord();
        } else if (c != u'\r') {
            word.Append(c);
        }
    }
    flushWord();
    if (!line.IsEmpty()) lines.push_back(line);
    return lines;
}

std::unique_ptr<Font> makeFont(int style, int size)
{
    auto f = std::make_unique<Font>();
    if (IsFailed(f->Construct(style, size))) return nullptr;
    return f;
}

constexpr uint32_t SHADE = 0x99000000u;
constexpr uint32_t BORDER = 0xFF16324Fu;
constexpr uint32_t TITLE_BAR = 0xFF1F4E79u;
constexpr uint32_t BODY = 0xFFF5F6F8u;
constexpr uint32_t BODY_TEXT = 0xFF1B1B1Bu;
constexpr uint32_t BUTTON = 0xFF2F6DA8u;
constexpr uint32_t BUTTON_TEXT = 0xFFFFFFFFu;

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

int MessageBox::PositiveResult(MessageBoxStyle style)
{
    switch (style) {
    case MSGBOX_STYLE_OK: case MSGBOX_STYLE_OKCANCEL: return MSGBOX_RESULT_OK;
    case MSGBOX_STYLE_CANCEL: return MSGBOX_RESULT_CANCEL;
    case MSGBOX_STYLE_YESNO: case MSGBOX_STYLE_YESNOCANCEL: return MSGBOX_RESULT_YES;
    case MSGBOX_STYLE_ABORTRETRYIGNORE: return MSGBOX_RESULT_RETRY;
    case MSGBOX_STYLE_CANCELTRYCONTINUE: return MSGBOX_RESULT_CONTINUE;
    default: return MSGBOX_RESULT_CLOSE;
    }
}

int MessageBox::NegativeResult(MessageBoxStyle style)
{
    switch (style) {
    case MSGBOX_STYLE_OK: return MSGBOX_RESULT_OK;
    case MSGBOX_STYLE_YESNO: case MSGBOX_STYLE_YESNOCANCEL: return MSGBOX_RESULT_NO;
    case MSGBOX_STYLE_CANCEL: case MSGBOX_STYLE_OKCANCEL: case MSGBOX_STYLE_CANCELTRYCONTINUE:
        return MSGBOX_RESULT_CANCEL;
    case MSGBOX_STYLE_ABORTRETRYIGNORE: return MSGBOX_RESULT_ABORT;
    default: return MSGBOX_RESULT_CLOSE;
    }
}

void MessageBox::layoutAndDraw()
{
    Device::FrameBuffer& fb = Device::screenBuffer();
    if (fb.width <= 0 || fb.height <= 0) fb.resize();
    const int W = fb.width, H = fb.height;
    const int pad = 20, gap = 12;
    const int buttonH = 64;

    std::unique_ptr<Font> titleFont = makeFont(FONT_STYLE_BOLD, 28);
    std::unique_ptr<Font> textFont = makeFont(FONT_STYLE_PLAIN, 24);
    std::unique_ptr<Font> buttonFont = makeFont(FONT_STYLE_BOLD, 24);
    const int titleH = (titleFont ? titleFont->GetMaxHeight() : 35) + 2 * 12;
    const int lineH = (textFont ? textFont->GetMaxHeight() : 30) + 4;

    int boxW = W - 2 * pad;
    if (boxW < 120) boxW = W;
    std::vector<String> lines = wrap(textFont.get(), m_text, boxW - 2 * pad);
    StyleButtons sb = buttonsOf(m_style);
    int fixedH = (m_title.IsEmpty() ? 0 : titleH) + 2 * pad + (sb.count ? buttonH + pad : 0);
    int maxLines = (H - 2 * pad - fixedH) / lineH;
    if (maxLines < 1) maxLines = 1;
    if (static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<size_t>(maxLines));
    int boxH = fixedH + static_cast<int>(lines.size()) * lineH;
    m_box = Rectangle((W - boxW) / 2, (H - boxH) / 2, boxW, boxH);

    m_buttons.clear();
    if (sb.count) {
        int bw = (boxW - 2 * pad - (sb.count - 1) * gap) / sb.count;
        int by = m_box.y + boxH - pad - buttonH;
        for (int i = 0; i < sb.count; ++i)
            m_buttons.push_back(Button{sb.results[i], Rectangle(m_box.x + pad + i * (bw + gap), by, bw, buttonH)});
    }

    Canvas canvas;
    if (IsFailed(canvas.Construct())) return;
    canvas.FillRectangle(Color(SHADE), Rectangle(0, 0, W, H));
    canvas.FillRectangle(Color(BORDER), Rectangle(m_box.x - 2, m_box.y - 2, m_box.width + 4, m_box.height + 4));
    canvas.FillRectangle(Color(BODY), m_box);
    int y = m_box.y;
    if (!m_title.IsEmpty()) {
        canvas.FillRectangle(Color(TITLE_BAR), Rectangle(m_box.x, y, m_box.width, titleH));
        if (titleFont) {
            canvas.SetFont(*titleFont);
            canvas.SetForegroundColor(Color(BUTTON_TEXT));
            canvas.DrawText(Point(m_box.x + pad, y + 12), m_title);
        }
        y += titleH;
    }
    y += pad;
    if (textFont) {
        canvas.SetFont(*textFont);
        canvas.SetForegroundColor(Color(BODY_TEXT));
        for (const String& line : lines) {
            canvas.DrawText(Point(m_box.x + pad, y), line);
            y += lineH;
        }
    }
    for (const Button& b : m_buttons) {
        canvas.FillRectangle(Color(BUTTON), b.rect);
        if (!buttonFont) continue;
        String label(labelOf(b.result));
        canvas.SetFont(*buttonFont);
        canvas.SetForegroundColor(Color(BUTTON_TEXT));
        int tw = textWidth(buttonFont.get(), label);
        int th = buttonFont->GetMaxHeight();
        canvas.DrawText(Point(b.rect.x + (b.rect.width - tw) / 2, b.rect.y + (b.rect.height - th) / 2), label);
    }
}

void MessageBox::finish(int result)
{
    if (m_answered) return;
    m_answered = true;
    m_result = result;
}

result MessageBox::ShowAndWait(int& modalResult)
{
    if (!m_constructed || m_showing) return E_INVALID_STATE;
    m_showing = true;
    m_answered = false;
    m_result = MSGBOX_RESULT_CLOSE;
    m_pressedButton = -1;
    m_previous = s_active;
    s_active = this;

    layoutAndDraw();
    presentScreen();

    Device::Clock& clk = Device::clock();
    const long long deadline = m_timeout > 0 ? clk.nowMs() + static_cast<long long>(m_timeout) : -1;
    const Device::DeviceProfile& p = Device::profile();
    if (p.headless) {
        // A box without buttons can only time out; one that never times out
        // would hang an automated run, so it closes at once.
        bool waits = m_style == MSGBOX_STYLE_NONE || p.boxAnswer == Device::BoxAnswer::Timeout;
        if (!waits) finish(p.boxAnswer == Device::BoxAnswer::Yes ? PositiveResult(m_style) : NegativeResult(m_style));
        else if (deadline < 0) finish(MSGBOX_RESULT_CLOSE);
    }
    Device::EventLoop::instance().runNested(
        [&] { return m_answered || (deadline >= 0 && clk.nowMs() >= deadline); });

    s_active = m_previous;
    m_previous = nullptr;
    m_showing = false;
    modalResult = m_answered ? m_result : MSGBOX_RESULT_CLOSE;
    std::fprintf(stderr, "msgbox: title=%s text=%s style=%d result=%d\n", quoted(m_title).c_str(),
                 quoted(m_text).c_str(), static_cast<int>(m_style), modalResult);
    std::fflush(stderr);

    // The box painted over the form; the form paints itself again.
    if (Form* form = inputForm()) form->RequestRedraw(true);
    return E_SUCCESS;
}

void MessageBox::HandleTouch(TouchStatus kind, int x, int y)
{
    int hit = -1;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (inside(m_buttons[i].rect, x, y)) hit = static_cast<int>(i);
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
}

void MessageBox::HandleKey(int keyCode, bool pressed)
{
    if (!pressed) return;
    if (keyCode == KEY_YES || keyCode == KEY_OK) finish(PositiveResult(m_style));
    else if (keyCode == KEY_NO) finish(NegativeResult(m_style));
}

}}}  // namespace Osp::Ui::Controls
