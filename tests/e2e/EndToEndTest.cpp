// The real remote, headless, against the real stand-in service on loopback:
// what crosses the wire and what the screen shows after a tap on next and a
// drag of the volume slider.

#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Not the demo's address, so a `make run` left open does not answer for it.
const std::string SERVICE_IP = "127.0.0.42";

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts a program with stdout and stderr into a file.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child for at most limitSeconds, then kills it; returns its status.
int waitFor(pid_t pid, int limitSeconds)
{
    int status = 0;
    for (int i = 0; i < limitSeconds * 20; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

struct SkinPlace {
    int x = 0, y = 0, moveX = 0;
};

// Centre (and travel) of an object of the shipped skin, so the script taps
// wherever the skin puts it.
SkinPlace placeOf(const std::string& keyword, const std::string& name)
{
    std::ifstream in(fs::path(ZIM_SOURCE_DIR) / "res/classic/skin.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ',')) {
            field.erase(0, field.find_first_not_of(' '));
            f.push_back(field);
        }
        if (f.size() < 6 || f[0] != keyword || f[1] != name) continue;
        if (keyword == "button") return {std::stoi(f[3]), std::stoi(f[4]), 0};
        return {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    }
    return {};
}

// The last line of the object with this id in the screen dump.
std::string dumpLine(const std::string& dump, int id)
{
    std::string key = "\"id\": " + std::to_string(id) + ",";
    std::stringstream ss(dump);
    std::string line, found;
    while (std::getline(ss, line))
        if (line.find(key) != std::string::npos) found = line;
    return found;
}

TEST(EndToEnd, RemoteFindsTheServiceAndControlsIt)
{
    fs::path dir = fs::temp_directory_path() / ("zim-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir / "home");
    const fs::path bin(ZIM_BINARY_DIR);

    SkinPlace next = placeOf("button", "next");
    SkinPlace volume = placeOf("slider", "volume");
    ASSERT_GT(next.x, 0);
    ASSERT_GT(volume.moveX, 0);
    const int volumeTo = volume.x + volume.moveX / 4;  // three quarters of the travel
    std::ofstream(dir / "script.txt") << "# tap next once connected, then drag the volume\n"
                                      << "2500 tap " << next.x << ' ' << next.y << "\n"
                                      << "3000 drag " << volume.x - volume.moveX / 4 << ' ' << volume.y << ' '
                                      << volumeTo << ' ' << volume.y << " 300\n";

    pid_t service = spawn({(bin / "zim-media-service").string(), "--bind", SERVICE_IP, "--log"}, dir / "service.log");
    ASSERT_GT(service, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t remote = spawn({(bin / "zimcontrol").string(), "--headless", "--res",
                          (fs::path(ZIM_SOURCE_DIR) / "res").string(), "--home", (dir / "home").string(),
                          "--local-ip", "127.0.0.1", "--broadcast-redirect", SERVICE_IP, "--run-for", "5",
                          "--answer", "no", "--input-script", (dir / "script.txt").string(), "--screenshot",
                          (dir / "screen.png").string(), "--dump-screen", (dir / "screen.json").string()},
                         dir / "remote.log");
    ASSERT_GT(remote, 0);
    int status = waitFor(remote, 60);
    kill(service, SIGTERM);
    waitFor(service, 10);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(dir / "remote.log");
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir / "remote.log");

    // The wire, as the service logged what it received.
    const std::string wire = readFile(dir / "service.log");
    for (const std::string& expected :
         {std::string("recv discovery 127.0.0.1:6633 \"search;media;\\0\""),
          std::string("recv discovery 127.0.0.1:6633 \"open;media;") + SERVICE_IP + ";bada phone:",
          std::string("\"media.init ") + SERVICE_IP + "\\0\"", std::string("\"media.get_complete nolist\\0\""),
          std::string("\"media.get_shortlist 14\\0\""), std::string("recv command 127.0.0.1:6634 \"media.next\\0\""),
          std::string("recv command 127.0.0.1:6634 \"media.set_volume ")})
        EXPECT_NE(wire.find(expected), std::string::npos) << expected << "\n" << wire;

    // The screen after the tap on next: the second track's title on two lines,
    // the playlist marking it, the volume where the finger let go.
    const std::string dump = readFile(dir / "screen.json");
    const std::string title = dumpLine(dump, 101);
    EXPECT_NE(title.find("\"centre\": \""), std::string::npos) << dump;
    EXPECT_NE(title.find("\\n"), std::string::npos) << title;
    EXPECT_EQ(title.find("connecting"), std::string::npos) << title;
    EXPECT_NE(dumpLine(dump, 2).find("\"on\": true"), std::string::npos) << "home button lit once connected";
    const std::string list = dumpLine(dump, 200);
    EXPECT_NE(list.find("\"current\": 1,"), std::string::npos) << list;
    const std::string vol = dumpLine(dump, 21);
    size_t at = vol.find("\"value\": ");
    ASSERT_NE(at, std::string::npos) << dump;
    double value = std::stod(vol.substr(at + 9));
    EXPECT_NEAR(value, 0.75, 0.02) << vol;
    EXPECT_GT(fs::file_size(dir / "screen.png"), 1000u);
    fs::remove_all(dir);
}

// Mistakes on the command line end at once with status 2, a skin the remote
// cannot use with status 1; each says in one line what is wrong and where.
TEST(EndToEnd, CommandLineMistakesAndUnusableSkins)
{
    fs::path dir = fs::temp_directory_path() / ("zim-cli-" + std::to_string(getpid()));
    fs::remove_all(dir);
    for (const char* skin : {"empty", "junk", "none"}) fs::create_directories(dir / skin / "classic");
    std::ofstream(dir / "empty" / "classic" / "skin.txt");
    std::ofstream(dir / "junk" / "classic" / "skin.txt") << "\x7f\x01ELF,,,\nnot a skin at all\n";
    const std::string res = (fs::path(ZIM_SOURCE_DIR) / "res").string();
    const std::string shot = (dir / "shot.png").string();

    struct Case { std::vector<std::string> args; int status; std::string says; };
    const std::vector<Case> cases = {
        {{"stray"}, 2, "zimcontrol: unexpected argument 'stray'"},
        {{"--run-for", "1e300"}, 2, "--run-for: expected seconds"},
        {{"--run-for=nan"}, 2, "--run-for: expected seconds"},
        {{"--headless=maybe"}, 2, "--headless: expected"},
        {{"--screenshot", "/no/such/folder/x.png"}, 2, "cannot write '/no/such/folder/x.png'"},
        {{"--version"}, 0, "zimcontrol 1."},
        {{"--headless", "--res", (dir / "none").string()}, 1,
         "zimcontrol: the skin '" + (dir / "none" / "classic" / "skin.txt").string() + "' is missing"},
        {{"--headless", "--res", (dir / "empty").string()}, 1,
         "the skin '" + (dir / "empty" / "classic" / "skin.txt").string() + "' holds no screen objects"},
        {{"--headless=yes", "--res=" + (dir / "junk").string()}, 1,
         "the skin '" + (dir / "junk" / "classic" / "skin.txt").string() + "' holds no screen objects"},
        // No display and no --headless: said so, with where the picture goes.
        {{"--res=" + res, "--run-for=0.3", "--screenshot=" + shot}, 0,
         "running headless for 0.3 s, screenshot to " + shot},
    };
    const std::string displayWas = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        std::vector<std::string> args = {(fs::path(ZIM_BINARY_DIR) / "zimcontrol").string(), "--home",
                                         (dir / "home").string(), "--local-ip", "127.0.0.1",
                                         "--broadcast-redirect", SERVICE_IP};
        args.insert(args.end(), c.args.begin(), c.args.end());
        pid_t pid = spawn(args, dir / "out.log");
        ASSERT_GT(pid, 0);
        const int status = waitFor(pid, 30);
        const std::string out = readFile(dir / "out.log");
        SCOPED_TRACE(c.args[0] + "\n" + out);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(out.find(c.says), std::string::npos);
        if (c.status == 1) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);  // one line
        }
    }
    if (!displayWas.empty()) setenv("DISPLAY", displayWas.c_str(), 1);
    fs::remove_all(dir);
}

// The quit question as a user meets it: drawn over the remote while it is up
// (the remote keeps repainting underneath), gone again once it timed out.
TEST(EndToEnd, QuitQuestionIsShownOverTheRemote)
{
    fs::path dir = fs::temp_directory_path() / ("zim-box-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    const SkinPlace quit = placeOf("button", "quit");
    ASSERT_GT(quit.x, 0);
    std::ofstream(dir / "script.txt") << "1000 tap " << quit.x << ' ' << quit.y << "\n"
                                      << "1600 screenshot " << (dir / "box.png").string() << "\n";
    pid_t remote = spawn({(fs::path(ZIM_BINARY_DIR) / "zimcontrol").string(), "--headless", "--res",
                          (fs::path(ZIM_SOURCE_DIR) / "res").string(), "--home", (dir / "home").string(),
                          "--local-ip", "127.0.0.1", "--broadcast-redirect", SERVICE_IP, "--run-for", "4",
                          "--answer", "timeout", "--input-script", (dir / "script.txt").string(),
                          "--screenshot", (dir / "after.png").string()},
                         dir / "remote.log");
    ASSERT_GT(remote, 0);
    const int status = waitFor(remote, 60);
    const std::string log = readFile(dir / "remote.log");
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("msgbox: title=\"zimControl\" text=\"Quit zimControl media?\" style=4 result=0"),
              std::string::npos) << log;

    auto load = [](const fs::path& p, std::vector<uint32_t>& px) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
        img.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
        px.assign(img.width * img.height, 0);
        const bool ok = png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) && img.width == 480;
        png_image_free(&img);
        return ok;
    };
    std::vector<uint32_t> box, after;
    ASSERT_TRUE(load(dir / "box.png", box)) << log;
    ASSERT_TRUE(load(dir / "after.png", after)) << log;
    auto at = [](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 480 + x]; };
    // The panel in the resources' colour, just inside its left edge.
    EXPECT_EQ(at(box, 30, 400), 0xFF1E2433u);
    EXPECT_NE(at(after, 30, 400), 0xFF1E2433u);
    // The remote under the shade: darker than it is once the box has gone.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{240, 120}, std::pair{470, 790}}) {
        const uint32_t under = at(box, x, y), clear = at(after, x, y);
        EXPECT_LT(under & 0xFF, clear & 0xFF) << x << "," << y;
        EXPECT_LT((under >> 8) & 0xFF, (clear >> 8) & 0xFF) << x << "," << y;
    }
    fs::remove_all(dir);
}

}  // namespace
