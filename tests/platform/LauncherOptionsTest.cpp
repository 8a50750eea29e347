/*
 * Checks how command line arguments and a described environment turn into launcher options. The
 * fixture builds a small folder tree and an environment pointing into it; a helper turns a list of
 * strings into a C-style argument array, calls the static parser and leaves the options and the
 * message in the fixture for the test to read. A test may change the environment between calls,
 * and the next call then sees the change. The options object is reused too, so the tests also rely
 * on values from one call not leaking into the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>
#include "tests/support/DeviceTest.h"

#include "platform/launcher/LauncherOptions.h"

using Osp::Device::BoxAnswer;
using Osp::Device::DeviceProfile;
using Osp::Device::WifiMode;
using Osp::Launcher::LauncherEnvironment;
using Osp::Launcher::LauncherOptions;
namespace fs = std::filesystem;

namespace {

// A scratch folder with a readable script, a res folder and an installed layout.
class LauncherOptionsTest : public zimtest::DeviceTest {
protected:
    void SetUp() override
    {
        // Runs first because root is taken from scratch, which belongs to the base class.
        DeviceTest::SetUp();
        root = scratch;
        fs::create_directories(root / "res");
        // Only the executable's folder of the installed layout is made here. The share folder
        // beside it is left out, so resource lookup falls back to the source tree until a test
        // creates it.
        fs::create_directories(root / "prefix" / "bin");
        std::ofstream(root / "script.txt") << "0 quit\n";
        // With a display and no --headless, a parse gives window mode; the headless tests switch
        // this off.
        env.hasDisplay = true;
        env.exeDir = (root / "prefix" / "bin").string();
        env.sourceDir = (root / "src").string();
        env.xdgDataHome = "";
        env.userHome = (root / "user").string();
    }

    // Builds the argument array as main would receive it, so parse({"-h"}) passes a count of 2 and
    // an array of three entries, the last one null.
    LauncherOptions::Outcome parse(std::initializer_list<std::string> args)
    {
        // Index 0 holds the program name, so the options under test start at index 1.
        storage.assign({"zimcontrol"});
        storage.insert(storage.end(), args.begin(), args.end());
        argv.clear();
        // Pointers are taken only once storage is complete: adding strings later could move them
        // and leave argv pointing at freed characters.
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        // Cleared so that text from an earlier call can't satisfy a check on this one.
        message.clear();
        return LauncherOptions::parse(static_cast<int>(storage.size()), argv.data(), env, options, message);
    }
    std::string path(const char* name) const { return (root / name).string(); }

    fs::path root;
    LauncherEnvironment env;
    LauncherOptions options;
    std::string message;
    // Owns the characters argv points to, so it has to stay unchanged while argv is in use.
    std::vector<std::string> storage;
    std::vector<char*> argv;
};

TEST_F(LauncherOptionsTest, EveryOptionFillsTheProfile)
{
    // The script file and the res folder exist because the parser refuses missing ones, while the
    // --home folder "h" is not created and is still accepted. --broadcast-redirect is written as
    // name=value; the other options with a value take it from the next argument.
    ASSERT_EQ(parse({"--headless",
                     "--screenshot",
                     "shot.png",
                     "--res",
                     path("res"),
                     "--home",
                     path("h"),
                     "--answer",
                     "timeout",
                     "--run-for",
                     "2.5",
                     "--input-script",
                     path("script.txt"),
                     "--dump-screen",
                     "dump.json",
                     "--local-ip",
                     "127.0.0.2",
                     "--broadcast-redirect=127.0.0.3",
                     "--service-host",
                     "10.1.2.3",
                     "--mac",
                     "aa:bb",
                     "--wifi",
                     "ask",
                     "--wifi-delay",
                     "0",
                     "--battery",
                     "3",
                     "--platform-version",
                     "1.0.2",
                     "--bpp",
                     "16",
                     "--sensor-script",
                     path("script.txt"),
                     "--log-datagrams",
                     "--test-font"}),
              LauncherOptions::RUN)
        << message;
    const DeviceProfile& p = options.profile;
    EXPECT_TRUE(p.headless);
    EXPECT_EQ(p.screenshotPath, "shot.png");
    EXPECT_EQ(p.resDir, path("res"));
    EXPECT_EQ(p.homeDir, path("h"));
    EXPECT_EQ(p.boxAnswer, BoxAnswer::TIMEOUT);
    EXPECT_DOUBLE_EQ(p.runForSeconds, 2.5);
    EXPECT_EQ(p.inputScriptPath, path("script.txt"));
    EXPECT_EQ(p.dumpScreenPath, "dump.json");
    EXPECT_EQ(p.localAddress, "127.0.0.2");
    EXPECT_EQ(p.broadcastRedirect, "127.0.0.3");
    EXPECT_EQ(p.serviceHost, "10.1.2.3");
    EXPECT_EQ(p.macAddress, "aa:bb");
    // The word "ask" on the command line selects this mode.
    EXPECT_EQ(p.wifi, WifiMode::OFF_ACTIVATABLE);
    EXPECT_EQ(p.wifiSwitchDelayMs, 0);
    EXPECT_EQ(p.batteryLevel, 3);
    EXPECT_EQ(p.platformVersion, "1.0.2");
    EXPECT_EQ(p.bitsPerPixel, 16);
    EXPECT_EQ(p.sensorScriptPath, path("script.txt"));
    EXPECT_TRUE(p.logDatagrams);
    EXPECT_TRUE(options.testFont);
}

TEST_F(LauncherOptionsTest, EnumeratedValues)
{
    struct Case {
        const char* option;
        const char* value;
        BoxAnswer answer;
        WifiMode wifi;
    };
    // Each row states both fields, so the one not named must be at its default. Row two leaves the
    // answer at NO; row three names only --wifi and expects YES again, which holds only if a parse
    // starts from fresh values.
    const Case cases[] = {{"--answer", "yes", BoxAnswer::YES, WifiMode::ON},
                          {"--answer", "no", BoxAnswer::NO, WifiMode::ON},
                          {"--wifi", "on", BoxAnswer::YES, WifiMode::ON},
                          {"--wifi", "off", BoxAnswer::YES, WifiMode::OFF}};
    for (const Case& c : cases) {
        ASSERT_EQ(parse({c.option, c.value}), LauncherOptions::RUN) << message;
        EXPECT_EQ(options.profile.boxAnswer, c.answer) << c.option << " " << c.value;
        EXPECT_EQ(options.profile.wifi, c.wifi) << c.option << " " << c.value;
    }
}

TEST_F(LauncherOptionsTest, BadValuesAreErrorsNamingTheOption)
{
    struct Case {
        std::vector<std::string> args;
        // Text that has to occur in the message: mostly the option's name, but the missing folder
        // for a screenshot path and a whole phrase for stray arguments.
        const char* mentions;
    };
    // Several rows sit next to accepted values: 31536001 is one above the longest run time, and
    // "ON" differs from "on" only in case. Numbers must be used up whole, so "5s" fails. In the
    // last row --bpp takes the first 16 and the second is left over.
    const std::vector<Case> cases = {
        {{"--answer", "maybe"}, "--answer"},
        {{"--run-for", "-1"}, "--run-for"},
        {{"--run-for", "5s"}, "--run-for"},
        {{"--run-for", "nan"}, "--run-for"},
        {{"--bpp", "24"}, "--bpp"},
        {{"--wifi", "ON"}, "--wifi"},
        {{"--wifi-delay", "-5"}, "--wifi-delay"},
        {{"--battery", "5"}, "--battery"},
        {{"--battery", ""}, "--battery"},
        {{"--local-ip", "256.1.1.1"}, "--local-ip"},
        {{"--broadcast-redirect", "localhost"}, "--broadcast-redirect"},
        {{"--service-host", "10.1.2"}, "--service-host"},
        {{"--platform-version", "2.0."}, "--platform-version"},
        {{"--platform-version", "1.2.3.4"}, "--platform-version"},
        {{"--res", "/no/such/folder"}, "--res"},
        {{"--input-script", "/no/such/file"}, "--input-script"},
        {{"--sensor-script", "/"}, "--sensor-script"},
        {{"--mac", ""}, "--mac"},
        {{"--bpp"}, "--bpp"},               // value missing
        {{"--colour", "red"}, "--colour"},  // unknown option
        {{"-x"}, "-x"},
        {{"--run-for", "1e300"}, "--run-for"},
        {{"--run-for", "31536001"}, "--run-for"},
        {{"--headless=maybe"}, "--headless"},
        {{"--log-datagrams=2"}, "--log-datagrams"},
        {{"--help=now"}, "--help"},
        {{"--screenshot", "/no/such/folder/x.png"}, "/no/such/folder"},
        {{"--dump-screen", "/"}, "--dump-screen"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--bpp", "16", "16"}, "unexpected argument '16'"},
    };
    for (const Case& c : cases) {
        // Built by hand because the helper takes an initializer_list, which can't be made from the
        // vector in a row.
        storage.assign({"zimcontrol"});
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        argv.clear();
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        message.clear();
        EXPECT_EQ(LauncherOptions::parse(static_cast<int>(storage.size()), argv.data(), env, options, message),
                  LauncherOptions::ERROR)
            << c.args[0];
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
}

TEST_F(LauncherOptionsTest, HelpVersionAndSwitchValues)
{
    // Help is the outcome even when a valid option comes before it.
    EXPECT_EQ(parse({"--bpp", "16", "--help"}), LauncherOptions::HELP);
    EXPECT_EQ(parse({"-h"}), LauncherOptions::HELP);
    EXPECT_EQ(parse({"--version"}), LauncherOptions::VERSION);
    struct Case {
        std::string arg;
        bool on;
    };
    const Case cases[] = {{"--headless", true},      {"--headless=1", true},  {"--headless=yes", true},
                          {"--headless=true", true}, {"--headless=0", false}, {"--headless=no", false},
                          {"--headless=off", false}};
    for (const Case& c : cases) {
        // The second switch uses the spellings "on" and "false", which the table lacks, so one
        // call tests two switches and both must match the row.
        ASSERT_EQ(parse({c.arg, "--log-datagrams=" + std::string(c.on ? "on" : "false")}), LauncherOptions::RUN)
            << message;
        EXPECT_EQ(options.profile.headless, c.on) << c.arg;
        EXPECT_EQ(options.profile.logDatagrams, c.on) << c.arg;
    }
    // The largest run time accepted; one second more is refused among the bad values above.
    ASSERT_EQ(parse({"--run-for=31536000", "--bpp=16"}), LauncherOptions::RUN) << message;
    EXPECT_EQ(options.profile.bitsPerPixel, 16);
}

TEST_F(LauncherOptionsTest, HeadlessDefaults)
{
    // A desktop and no --headless: a window, running until quit.
    ASSERT_EQ(parse({}), LauncherOptions::RUN);
    EXPECT_FALSE(options.profile.headless);
    EXPECT_EQ(options.profile.runForSeconds, 0);
    EXPECT_EQ(options.profile.screenshotPath, "");

    EXPECT_FALSE(options.headlessForLackOfDisplay);

    // No desktop: headless for 5 s with a screenshot in the current folder.
    env.hasDisplay = false;
    ASSERT_EQ(parse({}), LauncherOptions::RUN);
    EXPECT_TRUE(options.profile.headless);
    EXPECT_TRUE(options.headlessForLackOfDisplay);  // the launcher says so
    EXPECT_EQ(options.profile.runForSeconds, 5);
    EXPECT_EQ(options.profile.screenshotPath, "zimcontrol-screen.png");

    // What was given stays, including an explicit 0 (run until quit).
    ASSERT_EQ(parse({"--run-for", "0", "--screenshot", "x.png"}), LauncherOptions::RUN);
    // Zero is also the value when nothing is given, yet there it became 5. The defaults therefore
    // depend on whether the option was given, not on its value.
    EXPECT_EQ(options.profile.runForSeconds, 0);
    EXPECT_EQ(options.profile.screenshotPath, "x.png");

    // The window could not be opened: the same defaults follow.
    env.hasDisplay = true;
    ASSERT_EQ(parse({"--run-for", "3"}), LauncherOptions::RUN);
    // Set by hand, as parsing with a display left it false; the call below then fills in only what
    // was not given, keeping the 3 seconds.
    options.profile.headless = true;
    options.applyHeadlessDefaults();
    EXPECT_EQ(options.profile.runForSeconds, 3);
    EXPECT_EQ(options.profile.screenshotPath, "zimcontrol-screen.png");
    EXPECT_EQ(options.screenshotProblem(), "");

    // A default screenshot that cannot be written stops the run as an asked-for one does.
    const fs::path before = fs::current_path();
    // A folder bearing the default screenshot's name makes that file impossible to write.
    fs::create_directories(root / "cwd" / "zimcontrol-screen.png");
    // The default name is relative, so the current folder decides whether it collides with the
    // folder just made.
    fs::current_path(root / "cwd");
    env.hasDisplay = false;
    EXPECT_EQ(parse({}), LauncherOptions::ERROR);
    EXPECT_NE(message.find("default screenshot 'zimcontrol-screen.png': is a folder"), std::string::npos) << message;
    EXPECT_EQ(parse({"--screenshot", "elsewhere.png"}), LauncherOptions::RUN) << message;
    env.hasDisplay = true;
    // The blocked name does no harm here, because window mode sets no default screenshot.
    ASSERT_EQ(parse({}), LauncherOptions::RUN) << "a window leaves no screenshot";
    options.profile.headless = true;  // ... until it cannot be opened
    options.applyHeadlessDefaults();
    EXPECT_NE(options.screenshotProblem().find("is a folder"), std::string::npos);
    // The current folder is shared by the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(before);
}

TEST_F(LauncherOptionsTest, DefaultFolders)
{
    // Resources: the source tree's until an installed copy exists beside the executable.
    EXPECT_EQ(LauncherOptions::defaultResDir(env), (root / "src" / "res").string());
    // The executable is in prefix/bin, so the installed copy is found one level up, under share.
    fs::create_directories(root / "prefix" / "share" / "zimcontrol" / "res");
    EXPECT_EQ(LauncherOptions::defaultResDir(env), (root / "prefix" / "share" / "zimcontrol" / "res").string());

    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/zimcontrol"},
        {"", "/home/u", "/home/u/.local/share/zimcontrol"},
        {"relative", "/home/u", "/home/u/.local/share/zimcontrol"},  // relative is ignored
    };
    for (const Case& c : cases) {
        env.xdgDataHome = c.xdg;
        env.userHome = c.home;
        EXPECT_EQ(LauncherOptions::defaultHomeDir(env), c.expected) << c.xdg;
    }
    // Set again because the loop's last row left a relative path. Without --home, parsing must
    // give the same folder as defaultHomeDir.
    env.xdgDataHome = "/data";
    ASSERT_EQ(parse({}), LauncherOptions::RUN);
    EXPECT_EQ(options.profile.homeDir, "/data/zimcontrol");
}

}  // namespace
