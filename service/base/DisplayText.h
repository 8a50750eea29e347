#pragma once
// Text a stranger chose (a phone's name, its MAC text), made safe to show the
// PC's owner in the log, in `phones` and in a desktop notification: UTF-8 as
// UTF-8 (utf8::fromWire), and every character that could hide, reorder or
// fake what is around it written out instead: control characters (C0, DEL,
// C1) as \xNN, bidirectional controls and line separators as \u{NNNN}, and
// the quote and backslash escaped, so a name in quotes cannot end them.

#include <string>

namespace zimsvc { namespace DisplayText {

std::string safe(const std::string& bytes);
// Text for a body read as markup (a notification): & < > as entities.
std::string markup(const std::string& text);

}}  // namespace zimsvc::DisplayText
