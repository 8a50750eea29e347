// An X server of the test's own (Xvfb picks a free display number), input
// through XTEST as xdotool sends it, pixels read back with XGetImage.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/window/Desktop.h"

namespace fs = std::filesystem;

namespace zimtest {

namespace {

bool onPath(const std::string& program)
{
    // The shell's exit status is the answer. The name goes into the command line unquoted, so it
    // must be a plain program name.
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Two routes lead to one server: xdotool processes send the input, and m_display reads pixels and
// window sizes. findWindow() must succeed before tap(), drag() or grab(), since they all address
// m_window.
class XvfbDesktop : public Desktop {
public:
    explicit XvfbDesktop(const fs::path& dir) : m_dir(dir)
    {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!onPath(tool)) {
                m_why = std::string(tool) + " is not installed (tools/deps.sh --tests)";
                return;
            }
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        // The server inherits the pipe's write end and reports there the display number it picked,
        // once it takes connections. No number is chosen here, so parallel runs do not collide.
        m_server = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x1024x24",
                          "-nolisten", "tcp", "-noreset"},
                         dir / "xvfb.log");
        ::close(pipeFds[1]);
        // This process has closed its write end, so a server that dies early ends the read with
        // end of file instead of blocking it. "99" and a line feed give ":99".
        std::string number;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (m_server <= 0 || number.empty()) {
            m_why = "Xvfb did not start: " + readFile(dir / "xvfb.log");
            return;
        }
        m_name = ":" + number;
        m_display = XOpenDisplay(m_name.c_str());
        m_ok = m_display != nullptr;
        if (!m_ok) m_why = "cannot open the X display " + m_name;
    }
    ~XvfbDesktop() override
    {
        // The connection goes first, while its server still runs.
        if (m_display) XCloseDisplay(m_display);
        stop(m_server);
    }

    std::vector<std::string> clientEnv() const override { return {"DISPLAY=" + m_name, "SDL_VIDEODRIVER=x11"}; }

    bool findWindow() override
    {
        const fs::path out = m_dir / "xdotool-search.log";
        // With --sync the search itself waits for a visible window to appear; the 20 seconds bound
        // that wait.
        const int status =
            waitFor(spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", WINDOW_TITLE}, out, env()), 20);
        if (status != 0) return false;
        // Parsing stops at the first line feed, so the first of several matches is taken; output
        // without a number gives 0, meaning no window.
        m_window = std::strtoul(readFile(out).c_str(), nullptr, 10);
        return m_window != 0;
    }

    void tap(int x, int y) override
    {
        xdotool({"mousemove", "--window", std::to_string(m_window), std::to_string(x), std::to_string(y)});
        xdotool({"mousedown", "1"});
        xdotool({"mouseup", "1"});
    }

    void drag(int x0, int y0, int x1, int y1, int steps) override
    {
        const std::string w = std::to_string(m_window);
        xdotool({"mousemove", "--window", w, std::to_string(x0), std::to_string(y0)});
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing keeps the integer steps even and ends exactly on the
            // target: from 10 to 110 in 10 steps, step 3 is at 40.
            xdotool({"mousemove", "--window", w, std::to_string(x0 + (x1 - x0) * i / steps),
                     std::to_string(y0 + (y1 - y0) * i / steps)});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xdotool({"mouseup", "1"});
    }

    pid_t typeLater(const std::vector<TimedKey>& keys) override
    {
        std::vector<std::string> args = {"xdotool"};
        // One xdotool runs the whole chain, so each delay counts from the key before it: 700 and
        // 1500 press at about 0.7 and 2.2 seconds.
        for (const TimedKey& k : keys) args.insert(args.end(), {"sleep", std::to_string(k.afterMs / 1000.0), "key", k.name});
        // Returns while the keys are still pending; the caller has to wait for the process.
        return spawn(args, m_dir / "xdotool-keys.log", env());
    }

    Frame grab() override
    {
        Frame f;
        XWindowAttributes a;
        if (!m_window || !XGetWindowAttributes(m_display, m_window, &a)) return f;
        XImage* image = XGetImage(m_display, m_window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image) return f;
        f.width = a.width;
        f.height = a.height;
        f.pixels.resize(static_cast<size_t>(a.width) * a.height);
        // The top byte is forced to opaque, so 0x123456 is stored as 0xFF123456 whatever the
        // server leaves there.
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                f.pixels[static_cast<size_t>(y) * a.width + x] =
                    0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        XDestroyImage(image);
        return f;
    }

private:
    std::vector<std::string> env() const { return {"DISPLAY=" + m_name}; }
    void xdotool(std::vector<std::string> args)
    {
        // Waiting for each process keeps press, move and release in order.
        args.insert(args.begin(), "xdotool");
        waitFor(spawn(args, m_dir / "xdotool.log", env()), 10);
    }

    fs::path m_dir;
    pid_t m_server = -1;
    std::string m_name;
    Display* m_display = nullptr;
    Window m_window = 0;
};

}  // namespace

std::unique_ptr<Desktop> startXvfb(const fs::path& dir) { return std::make_unique<XvfbDesktop>(dir); }

}  // namespace zimtest
