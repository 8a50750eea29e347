// An X server of the test's own (Xvfb picks a free display number), the
// pointer through XTEST on our own connection, keys typed by xdotool (in the
// background, timed), pixels read back with XGetImage.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/desktop/Desktop.h"

namespace fs = std::filesystem;

namespace zimtest {

namespace {

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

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
        m_server = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x1024x24", "-nolisten",
                          "tcp", "-noreset"},
                         dir / "xvfb.log");
        ::close(pipeFds[1]);
        std::string number;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (m_server <= 0 || number.empty()) {
            m_why = "Xvfb did not start: " + readFile(dir / "xvfb.log");
            return;
        }
        m_name = ":" + number;
        // A window that went away between two calls is no reason to exit.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_display = XOpenDisplay(m_name.c_str());
        m_ok = m_display != nullptr;
        if (!m_ok) m_why = "cannot open the X display " + m_name;
    }
    ~XvfbDesktop() override
    {
        if (m_display) XCloseDisplay(m_display);
        stop(m_server);
    }

    std::vector<std::string> clientEnv() const override { return {"DISPLAY=" + m_name, "SDL_VIDEODRIVER=x11"}; }

    bool resizeWindow(int width, int height) override
    {
        if (!m_window) return false;
        XResizeWindow(m_display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(m_display, False);
        return true;
    }

    bool findWindow() override
    {
        m_window = 0;  // a window of an earlier program is gone
        // The remote's window mapped (its first frame is up): waited for as an
        // event, not for a fixed while after the first window of that name,
        // which the program may replace before it shows one (a busy machine
        // only makes it later).
        for (int i = 0; i < 1500 && !m_window; ++i) {
            m_window = windowNamed(DefaultRootWindow(m_display));
            if (!m_window) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_window != 0;
    }

    pid_t typeLater(const std::vector<TimedKey>& keys) override
    {
        std::vector<std::string> args = {"xdotool"};
        for (const TimedKey& k : keys)
            args.insert(args.end(), {"sleep", std::to_string(k.afterMs / 1000.0), "key", k.name});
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
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                f.pixels[static_cast<size_t>(y) * a.width + x] =
                    0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        XDestroyImage(image);
        return f;
    }

    // Window coordinates onto the screen's, as the window sits now.
    void moveTo(int x, int y) override
    {
        int sx = 0, sy = 0;
        Window child;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &sx, &sy, &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), sx, sy, CurrentTime);
        XSync(m_display, False);
    }
    void button(bool down) override
    {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }

private:
    std::vector<std::string> env() const { return {"DISPLAY=" + m_name}; }

    // The viewable window of the remote's title below `under`, or 0.
    Window windowNamed(Window under)
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, under, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XFetchName(m_display, children[i], &name) && name && std::string(name) == WINDOW_TITLE &&
                XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            if (name) XFree(name);
            if (!found) found = windowNamed(children[i]);
        }
        if (children) XFree(children);
        return found;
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
