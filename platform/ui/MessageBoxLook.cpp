/*
 * Builds a message box's colours and font from string resources, falling back to the built-in
 * defaults entry by entry. current() fetches the running application's resources and hands them to
 * from(), which starts with a default look and overrides a field when its entry passes the checks.
 * With no application or no resources, each lookup fails and the defaults remain.
 */
#include "platform/ui/MessageBoxLook.h"

#include <charconv>

#include "platform/app/AppResource.h"
#include "platform/app/Application.h"

namespace Osp { namespace Ui { namespace Controls {

using Osp::Base::String;

namespace {

// Returns false for a missing or blank entry. A blank one still overwrites value with an empty
// string, which costs fontFile nothing because its default is empty too.
bool lookup(const App::AppResource* res, const char* key, std::string& value)
{
    String s;
    if (!res || IsFailed(res->GetString(String(key), s))) return false;
    s.Trim();
    value = s.ToUtf8();
    return !value.empty();
}

void colour(const App::AppResource* res, const char* key, uint32_t& out)
{
    std::string v;
    uint32_t c = 0;
    // Parsing goes into a temporary, so a malformed colour leaves the default in out.
    if (lookup(res, key, v) && MessageBoxLook::parseColour(v, c)) out = c;
}

}  // namespace

bool MessageBoxLook::parseColour(const std::string& text, uint32_t& argb)
{
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    else if (digits.starts_with("#")) digits.remove_prefix(1);
    else return false;
    // Eight digits are accepted after 0x but not after #, hence the look back at the first
    // character of text.
    if (digits.size() != 6 && !(digits.size() == 8 && text[0] == '0')) return false;
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    // The whole string must be consumed, so trailing characters such as the G in "0x12345G" reject
    // the value.
    if (ec != std::errc() || p != digits.data() + digits.size()) return false;
    // Six digits carry no alpha and become opaque: "#1E2433" gives 0xFF1E2433.
    argb = digits.size() == 6 ? (v | 0xFF000000u) : v;
    return true;
}

MessageBoxLook MessageBoxLook::from(const App::AppResource* res)
{
    MessageBoxLook look;
    colour(res, "MSGBOX_SHADE", look.shade);
    colour(res, "MSGBOX_PANEL", look.panel);
    colour(res, "MSGBOX_BORDER", look.border);
    colour(res, "MSGBOX_TITLE", look.title);
    colour(res, "MSGBOX_TEXT", look.text);
    colour(res, "MSGBOX_BUTTON", look.button);
    colour(res, "MSGBOX_BUTTON_TEXT", look.buttonText);
    colour(res, "MSGBOX_DEFAULT", look.defaultButton);
    colour(res, "MSGBOX_DEFAULT_TEXT", look.defaultText);
    lookup(res, "MSGBOX_FONT", look.fontFile);
    std::string size;
    int n = 0;
    if (lookup(res, "MSGBOX_FONT_SIZE", size)) {
        auto [p, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
        if (ec == std::errc() && p == size.data() + size.size() && n >= 12 && n <= 48) look.fontSize = n;
    }
    return look;
}

MessageBoxLook MessageBoxLook::current()
{
    const App::Application* a = App::Application::GetInstance();
    return from(a ? a->GetAppResource() : nullptr);
}

}}}  // namespace Osp::Ui::Controls
