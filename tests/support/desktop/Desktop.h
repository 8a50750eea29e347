#pragma once
// A desktop of its own for a window test: an X server (Xvfb) or a headless
// Wayland compositor (sway), with input through the display server as a
// user's would arrive, and the window's pixels read back from the server.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/frames/FrameCheck.h"

namespace zimtest {

class Desktop {
public:
    static constexpr const char* WINDOW_TITLE = "zimControl media";

    // kind: "x11" or "wayland". Never null; ok() says whether it started.
    static std::unique_ptr<Desktop> start(const std::string& kind, const std::filesystem::path& dir);
    virtual ~Desktop() = default;

    bool ok() const { return m_ok; }
    const std::string& why() const { return m_why; }
    // What a program needs in its environment to open its window here.
    virtual std::vector<std::string> clientEnv() const = 0;
    // Once the window is up (false when it never came).
    virtual bool findWindow() = 0;
    // The pointer, in window coordinates; each call is delivered before it
    // returns (as far as the display server is concerned).
    virtual void moveTo(int x, int y) = 0;
    virtual void button(bool down) = 0;
    void tap(int x, int y);
    void drag(int x0, int y0, int x1, int y1, int steps);
    // Keys by their X keysym names ("Return", "n"), each after its delay,
    // typed by one helper started now in the background (one keyboard for
    // all of them: a Wayland client sees one keymap); wait for the pid.
    struct TimedKey {
        int afterMs;
        std::string name;
    };
    virtual pid_t typeLater(const std::vector<TimedKey>& keys) = 0;
    // What the window shows now.
    virtual Frame grab() = 0;
    // Has the window made this size, as a user's window manager would (sway
    // floats it for a size other than its output's; the output's size tiles it
    // again); false when the display server refused.
    virtual bool resizeWindow(int width, int height) = 0;

protected:
    bool m_ok = false;
    std::string m_why;
};

std::unique_ptr<Desktop> startXvfb(const std::filesystem::path& dir);
std::unique_ptr<Desktop> startSway(const std::filesystem::path& dir);

}  // namespace zimtest
