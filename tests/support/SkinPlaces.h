#pragma once
// For tests that drive the real remote: where the shipped skin puts an object
// (so a script taps wherever it is), and a line of the remote's screen dump.

#include <string>

namespace zimtest {

struct SkinPlace {
    int x = 0, y = 0, moveX = 0;
};
// Centre (and travel, for sliders) of an object of the shipped skin.
SkinPlace placeOf(const std::string& keyword, const std::string& name);
// The last line of the object with this id in a screen dump.
std::string dumpLine(const std::string& dump, int id);

}  // namespace zimtest
