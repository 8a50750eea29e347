/*
 * Builds taps and drags from a desktop's own pointer calls and chooses which desktop to start.
 */
#include "tests/support/desktop/Desktop.h"

#include <chrono>
#include <thread>

namespace zimtest {

void Desktop::tap(int x, int y)
{
    moveTo(x, y);
    button(true);
    button(false);
}

void Desktop::drag(int x0, int y0, int x1, int y1, int steps)
{
    moveTo(x0, y0);
    button(true);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing lands exactly on the end: 0 to 10 in 4 steps gives 2, 5, 7,
        // 10.
        moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    button(false);
}

std::unique_ptr<Desktop> Desktop::start(const std::string& kind, const std::filesystem::path& dir)
{
    return kind == "x11" ? startXvfb(dir) : startSway(dir);
}

}  // namespace zimtest
