#pragma once
// Numbers as the wire and the files carry them: the whole text must be the
// number (no blanks, no trailing characters, finite), so "1.5" is no int and
// "3x" no number at all.

#include <string>

namespace zimsvc {

bool parseInt(const std::string& text, int& value);
bool parseDouble(const std::string& text, double& value);

}  // namespace zimsvc
