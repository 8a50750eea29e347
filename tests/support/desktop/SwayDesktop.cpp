// A headless wlroots compositor (sway, software rendering) of the test's
// own. Sway will not run as root, so as root it runs as an unprivileged user
// made for the purpose, in a runtime folder of its own; the clients (the
// remote, grim, wtype, the virtual pointer) run as we are and reach its
// socket by path. Its only output is the remote's logical size, so the one
// tiled window fills it exactly and window coordinates are output ones.

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/desktop/Desktop.h"
#include "tests/support/desktop/VirtualPointer.h"

namespace fs = std::filesystem;

namespace zimtest {

namespace {

constexpr const char* USER = "zim-window-test";
constexpr int WIDTH = 480, HEIGHT = 800;

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class SwayDesktop : public Desktop {
public:
    explicit SwayDesktop(const fs::path& dir) : m_dir(dir)
    {
        for (const char* tool : {"sway", "grim", "wtype", "setpriv"}) {
            if (!onPath(tool)) {
                m_why = std::string(tool) + " is not installed (tools/deps.sh --tests)";
                return;
            }
        }
        // In /tmp: the user sway runs as must reach it, whatever our scratch
        // folder's parents allow.
        std::string pattern = (fs::temp_directory_path() / "zim-sway-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            m_why = "cannot make a runtime folder";
            return;
        }
        m_runtime = pattern;
        std::vector<std::string> command = {"sway", "-c", (m_runtime / "config").string()};
        if (::geteuid() == 0) {
            if (!getpwnam(USER) &&
                std::system((std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + USER +
                             " >/dev/null 2>&1")
                                .c_str()) != 0) {
                m_why = std::string("cannot create the user ") + USER + " to run sway as";
                return;
            }
            const passwd* user = getpwnam(USER);
            if (!user || ::chown(m_runtime.c_str(), user->pw_uid, user->pw_gid) != 0) {
                m_why = "cannot hand the runtime folder to " + std::string(USER);
                return;
            }
            command.insert(command.begin(), {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                                             "--regid=" + std::to_string(user->pw_gid), "--clear-groups", "--"});
        }
        fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(m_runtime / "config")
            << "output HEADLESS-1 resolution " << WIDTH << 'x' << HEIGHT << " position 0 0\n"
            << "default_border none\nxwayland disable\nfocus_follows_mouse no\n"
            // Drawn into the output: hidden before a frame is read back.
            << "seat * hide_cursor 400\n";
        m_server = spawn(command, dir / "sway.log",
                         {"XDG_RUNTIME_DIR=" + m_runtime.string(), "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                          "WLR_LIBINPUT_NO_DEVICES=1", "HOME=" + m_runtime.string()});
        for (int i = 0; i < 1000 && !fs::exists(m_runtime / "wayland-1"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_server <= 0 || !fs::exists(m_runtime / "wayland-1")) {
            m_why = "sway did not start: " + readFile(dir / "sway.log");
            return;
        }
        m_pointer = std::make_unique<VirtualPointer>((m_runtime / "wayland-1").string(), WIDTH, HEIGHT);
        m_ok = m_pointer->ok();
        if (!m_ok) m_why = "no pointer on sway: " + m_pointer->why();
    }
    ~SwayDesktop() override
    {
        m_pointer.reset();
        stop(m_server);
        std::error_code ec;
        if (!m_runtime.empty()) fs::remove_all(m_runtime, ec);
    }

    std::vector<std::string> clientEnv() const override
    {
        return {"XDG_RUNTIME_DIR=" + m_runtime.string(), "WAYLAND_DISPLAY=" + (m_runtime / "wayland-1").string(),
                "SDL_VIDEODRIVER=wayland"};
    }

    bool findWindow() override
    {
        // The window is up once the output shows anything but sway's black.
        for (int i = 0; i < 200; ++i) {
            const Frame f = grab();
            if (f.valid() && f.at(WIDTH / 2, HEIGHT / 2) != 0xFF000000u) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void moveTo(int x, int y) override { m_pointer->moveTo(x, y); }
    void button(bool down) override
    {
        if (down) m_pointer->press();
        else m_pointer->release();
    }

    pid_t typeLater(const std::vector<TimedKey>& keys) override
    {
        std::vector<std::string> args = {"wtype"};
        for (const TimedKey& k : keys) args.insert(args.end(), {"-s", std::to_string(k.afterMs), "-k", k.name});
        return spawn(args, m_dir / "wtype.log", clientEnv());
    }

    bool resizeWindow(int width, int height) override
    {
        std::string ipc;
        for (const auto& entry : fs::directory_iterator(m_runtime))
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
        if (ipc.empty()) return false;
        const std::string criteria = std::string("[title=\"") + WINDOW_TITLE + "\"] ";
        const std::string command =
            width == WIDTH && height == HEIGHT
                ? criteria + "floating disable"
                : criteria + "floating enable, resize set " + std::to_string(width) + " " + std::to_string(height);
        return waitFor(spawn({"swaymsg", "-s", ipc, command}, m_dir / "swaymsg.log"), 10) == 0;
    }

    Frame grab() override
    {
        const fs::path shot = m_dir / "grim.png";
        fs::remove(shot);
        if (waitFor(spawn({"grim", shot.string()}, m_dir / "grim.log", clientEnv()), 10) != 0) return {};
        return readPng(shot.string());
    }

private:
    fs::path m_dir, m_runtime;
    pid_t m_server = -1;
    std::unique_ptr<VirtualPointer> m_pointer;
};

}  // namespace

std::unique_ptr<Desktop> startSway(const fs::path& dir) { return std::make_unique<SwayDesktop>(dir); }

}  // namespace zimtest
