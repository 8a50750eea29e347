// The real remote, headless, against the real stand-in service on loopback:
// what crosses the wire and what the screen shows after a tap on next, a
// drag of the volume slider and a tap on pause; the last frame (painted with
// the test font) must show what the screen dump says.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DeviceTest.h"
#include "tests/support/FrameCheck.h"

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

class EndToEnd : public zimtest::DeviceTest {};  // for its scratch folder

TEST_F(EndToEnd, RemoteFindsTheServiceAndControlsIt)
{
    const fs::path dir = scratch;
    const fs::path bin(ZIM_BINARY_DIR);

    SkinPlace next = placeOf("button", "next");
    SkinPlace volume = placeOf("slider", "volume");
    SkinPlace play = placeOf("button", "play");
    ASSERT_GT(next.x, 0);
    ASSERT_GT(play.x, 0);
    ASSERT_GT(volume.moveX, 0);
    const int volumeTo = volume.x + volume.moveX / 4;  // three quarters of the travel
    std::ofstream(dir / "script.txt") << "# tap next once connected, then drag the volume\n"
                                      << "2500 tap " << next.x << ' ' << next.y << "\n"
                                      << "3000 drag " << volume.x - volume.moveX / 4 << ' ' << volume.y << ' '
                                      << volumeTo << ' ' << volume.y << " 300\n"
                                      << "# pause, so that no report comes after the last frame\n"
                                      << "3800 tap " << play.x << ' ' << play.y << "\n";

    pid_t service = spawn({(bin / "zim-media-service").string(), "--bind", SERVICE_IP, "--log"}, dir / "service.log");
    ASSERT_GT(service, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t remote = spawn({(bin / "zimcontrol").string(), "--headless", "--res",
                          (fs::path(ZIM_SOURCE_DIR) / "res").string(), "--home", (dir / "home").string(),
                          "--local-ip", "127.0.0.1", "--broadcast-redirect", SERVICE_IP, "--run-for", "5",
                          "--answer", "no", "--test-font", "--input-script", (dir / "script.txt").string(), "--screenshot",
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
          std::string("recv command 127.0.0.1:6634 \"media.play\\0\""),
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
    EXPECT_NE(dumpLine(dump, 10).find("\"on\": false"), std::string::npos) << "play button off once paused";
    // Items as the service names them: nothing added in front or behind.
    EXPECT_EQ(list.find("[\" "), std::string::npos) << list;
    EXPECT_EQ(list.find(", \" "), std::string::npos) << list;
    EXPECT_EQ(list.find(" \","), std::string::npos) << list;
    EXPECT_EQ(list.find(" \"]"), std::string::npos) << list;

    // The frame as the user saw it last, region by region against the dump.
    const zimtest::Frame frame = zimtest::readPng((dir / "screen.png").string());
    const fs::path res = fs::path(ZIM_SOURCE_DIR) / "res";
    EXPECT_EQ(zimtest::frameMismatches(frame, dump, (res / "classic/skin.txt").string(), res.string()),
              std::vector<std::string>{});
}

}  // namespace
