#pragma once
// Right-to-left text (Hebrew, Arabic, ...) in the order a line shows it:
// reordered by the Unicode bidirectional algorithm, with the paragraph
// direction taken from its first strong character, and Arabic letters joined
// as presentation forms. Measuring and drawing both go through it, so a cut
// line is as wide as it is drawn.

#include <cstddef>
#include <string>

namespace Osp { namespace Graphics {

// True when s[0..n) holds a right-to-left character (or an explicit
// direction mark); then out is the line in visual order, shaped. False for
// every other line, without looking further than its characters: those are
// drawn as they are.
bool visualLine(const char16_t* s, int n, std::u16string& out);

// How many lines went through the reordering since the process started
// (tests: a left-to-right line must not).
size_t bidiLinesReordered();

}}  // namespace Osp::Graphics
