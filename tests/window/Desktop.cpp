/*
 * Picks the desktop by exact name: every kind but "x11" starts Sway.
 */
#include "tests/window/Desktop.h"

namespace zimtest {

std::unique_ptr<Desktop> Desktop::start(const std::string& kind, const std::filesystem::path& dir)
{
    return kind == "x11" ? startXvfb(dir) : startSway(dir);
}

}  // namespace zimtest
