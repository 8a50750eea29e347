/*
 * Turns the command line and a snapshot of the environment into a filled device profile, or into a
 * one-line message saying why it cannot. The parser starts from fresh options, lets getopt_long
 * walk the arguments and checks each value with small helpers before storing it. Defaults for the
 * folders, the run time and the screenshot come after the loop, because they depend on which
 * options were given and on whether the run ended up headless. Output files are probed up front,
 * so a bad path stops the program at the start and not after the run.
 */
#include "platform/launcher/LauncherOptions.h"

#include <arpa/inet.h>
#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Osp { namespace Launcher {

namespace fs = std::filesystem;
using Device::BoxAnswer;
using Device::WifiMode;

namespace {

// Numbering starts at 256, above every character code, so no long option can be mistaken for a
// short option letter or for the ':' and '?' that getopt_long returns on errors.
enum OptionId {
    OPT_HEADLESS = 256,
    OPT_SCREENSHOT,
    OPT_RES,
    OPT_HOME,
    OPT_ANSWER,
    OPT_RUN_FOR,
    OPT_INPUT_SCRIPT,
    OPT_DUMP_SCREEN,
    OPT_LOCAL_IP,
    OPT_BROADCAST_REDIRECT,
    OPT_MAC,
    OPT_WIFI,
    OPT_WIFI_DELAY,
    OPT_BATTERY,
    OPT_PLATFORM_VERSION,
    OPT_BPP,
    OPT_SENSOR_SCRIPT,
    OPT_LOG_DATAGRAMS,
    OPT_ACCELEROMETER,
    OPT_SERVICE_HOST,
    OPT_VERSION,
    OPT_TEST_FONT,
    // Sharing the letter's own code lets -h and --help arrive at the same case.
    OPT_HELP = 'h',
};

// Switches also take a value, so that --headless=1 and --headless=no work as
// every other option's --name=value does.
constexpr int SWITCH = optional_argument;

// The null flag pointers make getopt_long return the last column, and the all-zero row ends the
// table. An optional value must be attached with '=': in "--headless no" the word "no" is left
// over as an operand and refused after the loop.
const option OPTIONS[] = {
    {"headless", SWITCH, nullptr, OPT_HEADLESS},
    {"screenshot", required_argument, nullptr, OPT_SCREENSHOT},
    {"res", required_argument, nullptr, OPT_RES},
    {"home", required_argument, nullptr, OPT_HOME},
    {"answer", required_argument, nullptr, OPT_ANSWER},
    {"run-for", required_argument, nullptr, OPT_RUN_FOR},
    {"input-script", required_argument, nullptr, OPT_INPUT_SCRIPT},
    {"dump-screen", required_argument, nullptr, OPT_DUMP_SCREEN},
    {"local-ip", required_argument, nullptr, OPT_LOCAL_IP},
    {"broadcast-redirect", required_argument, nullptr, OPT_BROADCAST_REDIRECT},
    {"service-host", required_argument, nullptr, OPT_SERVICE_HOST},
    {"mac", required_argument, nullptr, OPT_MAC},
    {"wifi", required_argument, nullptr, OPT_WIFI},
    {"wifi-delay", required_argument, nullptr, OPT_WIFI_DELAY},
    {"battery", required_argument, nullptr, OPT_BATTERY},
    {"platform-version", required_argument, nullptr, OPT_PLATFORM_VERSION},
    {"bpp", required_argument, nullptr, OPT_BPP},
    {"sensor-script", required_argument, nullptr, OPT_SENSOR_SCRIPT},
    {"log-datagrams", SWITCH, nullptr, OPT_LOG_DATAGRAMS},
    {"accelerometer", SWITCH, nullptr, OPT_ACCELEROMETER},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"test-font", SWITCH, nullptr, OPT_TEST_FONT},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
};

// Accepts a whole decimal number within lo..hi, and writes value only on success. The bounds must
// fit an int, since the range check is what makes the narrowing cast lossless.
bool toInt(const std::string& s, long long lo, long long hi, int& value)
{
    long long v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // The end check refuses trailing text such as "5x", and ec covers text without digits as well
    // as numbers too big for long long. Leading blanks and a plus sign fail too, as from_chars
    // takes neither.
    if (ec != std::errc() || p != end || s.empty() || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

// A switch's value: none given means on.
bool toSwitch(const char* given, bool& value)
{
    // A null pointer means the switch stood alone and counts as on. "--headless=" gives an empty
    // string instead, which matches neither list and is refused.
    const std::string s = given ? given : "yes";
    for (const char* on : {"1", "yes", "true", "on"}) {
        if (s == on) {
            value = true;
            return true;
        }
    }
    for (const char* off : {"0", "no", "false", "off"}) {
        if (s == off) {
            value = false;
            return true;
        }
    }
    // Matching is exact, so "YES" ends here too, with value left as it was.
    return false;
}

// Reads through strtod, so fractions and exponents work: "1e3" is 1000 seconds. The caller's value
// changes only when the whole text is accepted.
bool toSeconds(const std::string& s, double& value)
{
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also understands "inf" and "nan", which isfinite turns away. The test on *end refuses
    // a unit, as in "5s".
    if (*end != '\0' || !std::isfinite(v) || v < 0 || v > LauncherOptions::MAX_RUN_FOR_SECONDS) return false;
    value = v;
    return true;
}

// inet_pton wants all four decimal parts, so the short form "10.1" and host names are refused. The
// parsed address is dropped because the profile keeps the text.
bool isIpv4(const std::string& s)
{
    in_addr a{};
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// One to three dot-separated numbers: 2, 1.0, 2.0.1.
bool isVersion(const std::string& s)
{
    // For "1.0" the first round counts one part and steps over the dot, the second counts another
    // and breaks at the end, giving true. Empty text never enters the loop and fails on zero
    // parts.
    int parts = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
        // No digits here means a leading or doubled dot; a fourth part fails as well.
        if (digits == 0 || ++parts > 3) return false;
        if (i == s.size()) break;
        // The second test catches a trailing dot, as in "1.", which would otherwise end the loop
        // as a valid version.
        if (s[i] != '.' || i + 1 == s.size()) return false;
        ++i;
    }
    return parts > 0;
}

// Opening the file tests the permission, which its type alone does not show. Folders and devices
// are refused beforehand.
bool isReadableFile(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path);
    return static_cast<bool>(in);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Where a file is to be written at exit: its folder must exist and take
// files, and a file already there must be writable. Empty when it can.
std::string unwritableReason(const std::string& path)
{
    // Passing an error code keeps the filesystem calls from throwing; a path that cannot be
    // examined then simply counts as absent.
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "is a folder";
    // A bare name such as "shot.png" has an empty parent, which stands for the working folder.
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) return "its folder " + quoted(folder.string()) + " does not exist";
    // Overwriting needs write permission on the file itself, while creating one needs write and
    // search permission on its folder.
    if (fs::exists(path, ec) ? ::access(path.c_str(), W_OK) != 0 : ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "is not writable";
    return "";
}

}  // namespace

// Prefers the installed layout: an exeDir of /usr/bin leads to /usr/share/zimcontrol/res. Without
// that folder it falls back to res in the source tree, or in the working folder when no tree is
// known; the fallback is not checked for existence.
std::string LauncherOptions::defaultResDir(const LauncherEnvironment& env)
{
    std::error_code ec;
    if (!env.exeDir.empty()) {
        fs::path installed = fs::path(env.exeDir) / ".." / "share" / "zimcontrol" / "res";
        if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    }
    return (fs::path(env.sourceDir.empty() ? "." : env.sourceDir) / "res").string();
}

// Works out a path and creates nothing.
std::string LauncherOptions::defaultHomeDir(const LauncherEnvironment& env)
{
    // The base directory convention ignores a relative XDG_DATA_HOME.
    if (!env.xdgDataHome.empty() && fs::path(env.xdgDataHome).is_absolute())
        return (fs::path(env.xdgDataHome) / "zimcontrol").string();
    if (!env.userHome.empty()) return (fs::path(env.userHome) / ".local" / "share" / "zimcontrol").string();
    // With neither variable usable, the data goes to a folder relative to the working directory.
    return "zimcontrol-home";
}

// Must run once profile.headless is final. It looks at the "given" flags and not at the values,
// because 0 is a legal --run-for: "--run-for 0" keeps a headless run going until quit.
void LauncherOptions::applyHeadlessDefaults()
{
    if (!profile.headless) return;
    if (!runForGiven) profile.runForSeconds = HEADLESS_RUN_FOR_SECONDS;
    if (!screenshotGiven) profile.screenshotPath = HEADLESS_SCREENSHOT;
}

// Empty when no screenshot is wanted or its path can be written. The wording depends on where the
// path came from, so that someone who never named a file learns which option changes it.
std::string LauncherOptions::screenshotProblem() const
{
    if (profile.screenshotPath.empty()) return "";
    const std::string why = unwritableReason(profile.screenshotPath);
    if (why.empty()) return "";
    return (screenshotGiven ? "--screenshot: cannot write " : "cannot write the default screenshot ") +
           quoted(profile.screenshotPath) + ": " + why + (screenshotGiven ? "" : " (give --screenshot PATH)");
}

// Message is set only with ERROR. On any outcome but RUN, out may be half filled and the defaults
// may be missing, so its profile is not fit to run with. A repeated option overwrites the earlier
// one: "--bpp 16 --bpp 32" gives 32.
LauncherOptions::Outcome LauncherOptions::parse(int argc, char** argv, const LauncherEnvironment& env,
                                                LauncherOptions& out, std::string& message)
{
    out = LauncherOptions();
    Device::DeviceProfile& p = out.profile;
    bool resGiven = false, homeGiven = false;

    optind = 0;  // full re-initialisation of getopt (the parser may run more than once)
    // Silences getopt's own output on stderr; errors are reported through message instead.
    opterr = 0;
    for (;;) {
        // The leading colon makes a missing value come back as ':' and not '?', which lets the two
        // mistakes have different messages.
        const int c = getopt_long(argc, argv, ":h", OPTIONS, nullptr);
        if (c == -1) break;
        // A missing value and an empty one look the same in arg, so the switches are given optarg
        // itself.
        const std::string arg = optarg ? optarg : "";
        // getopt has moved past (and permuted operands behind) the option it returned.
        const std::string name = (optind >= 1 && optind - 1 < argc) ? argv[optind - 1] : "";
        // Each case passes its option's name, because for "--battery 9" the variable name holds
        // "9", the last element consumed. That call yields "--battery: expected a level from 0 to
        // 4, got '9'".
        auto bad = [&](const std::string& option, const std::string& expected) {
            message = option + ": expected " + expected + ", got " + quoted(arg);
            return ERROR;
        };
        switch (c) {
        case OPT_HEADLESS:
            if (!toSwitch(optarg, p.headless)) return bad("--headless", "no value, or 1/0, yes/no");
            break;
        case OPT_SCREENSHOT:
            if (arg.empty()) return bad("--screenshot", "a file path");
            if (std::string why = unwritableReason(arg); !why.empty()) {
                message = "--screenshot: cannot write " + quoted(arg) + ": " + why;
                return ERROR;
            }
            p.screenshotPath = arg;
            out.screenshotGiven = true;
            break;
        case OPT_RES: {
            std::error_code ec;
            // An empty value is refused here too, as it names no folder.
            if (!fs::is_directory(arg, ec)) return bad("--res", "an existing folder");
            p.resDir = arg;
            resGiven = true;
            break;
        }
        case OPT_HOME:
            // Only emptiness is checked; the folder need not exist yet.
            if (arg.empty()) return bad("--home", "a folder");
            p.homeDir = arg;
            homeGiven = true;
            break;
        case OPT_ANSWER:
            if (arg == "yes") p.boxAnswer = BoxAnswer::YES;
            else if (arg == "no") p.boxAnswer = BoxAnswer::NO;
            else if (arg == "timeout") p.boxAnswer = BoxAnswer::TIMEOUT;
            else return bad("--answer", "yes, no or timeout");
            break;
        case OPT_RUN_FOR:
            // The limit in this text is typed out (365 days of 86400 seconds), apart from the
            // constant toSeconds compares with, so a change must touch both.
            if (!toSeconds(arg, p.runForSeconds)) return bad("--run-for", "seconds from 0 to 31536000 (0: until quit)");
            out.runForGiven = true;
            break;
        case OPT_INPUT_SCRIPT:
            if (!isReadableFile(arg)) return bad("--input-script", "a readable file");
            p.inputScriptPath = arg;
            break;
        case OPT_DUMP_SCREEN:
            if (arg.empty()) return bad("--dump-screen", "a file path");
            if (std::string why = unwritableReason(arg); !why.empty()) {
                message = "--dump-screen: cannot write " + quoted(arg) + ": " + why;
                return ERROR;
            }
            p.dumpScreenPath = arg;
            break;
        case OPT_LOCAL_IP:
            if (!isIpv4(arg)) return bad("--local-ip", "an IPv4 address A.B.C.D");
            p.localAddress = arg;
            break;
        case OPT_BROADCAST_REDIRECT:
            if (!isIpv4(arg)) return bad("--broadcast-redirect", "an IPv4 address A.B.C.D");
            p.broadcastRedirect = arg;
            break;
        case OPT_SERVICE_HOST:
            if (!isIpv4(arg)) return bad("--service-host", "an IPv4 address A.B.C.D");
            p.serviceHost = arg;
            break;
        case OPT_MAC:
            if (arg.empty()) return bad("--mac", "a non-empty text");
            p.macAddress = arg;
            break;
        case OPT_WIFI:
            if (arg == "on") p.wifi = WifiMode::ON;
            else if (arg == "off") p.wifi = WifiMode::OFF;
            else if (arg == "ask") p.wifi = WifiMode::OFF_ACTIVATABLE;
            else return bad("--wifi", "on, off or ask");
            break;
        case OPT_WIFI_DELAY:
            // The upper bound is one hour in milliseconds.
            if (!toInt(arg, 0, 3600 * 1000, p.wifiSwitchDelayMs))
                return bad("--wifi-delay", "milliseconds from 0 to 3600000");
            break;
        case OPT_BATTERY:
            if (!toInt(arg, 0, 4, p.batteryLevel)) return bad("--battery", "a level from 0 to 4");
            break;
        case OPT_PLATFORM_VERSION:
            if (!isVersion(arg)) return bad("--platform-version", "a version X.Y.Z");
            p.platformVersion = arg;
            break;
        case OPT_BPP:
            if (arg != "16" && arg != "32") return bad("--bpp", "16 or 32");
            p.bitsPerPixel = arg == "16" ? 16 : 32;
            break;
        case OPT_SENSOR_SCRIPT:
            if (!isReadableFile(arg)) return bad("--sensor-script", "a readable file");
            p.sensorScriptPath = arg;
            break;
        case OPT_LOG_DATAGRAMS:
            if (!toSwitch(optarg, p.logDatagrams)) return bad("--log-datagrams", "no value, or 1/0, yes/no");
            break;
        case OPT_ACCELEROMETER:
            if (!toSwitch(optarg, p.useAccelerometer)) return bad("--accelerometer", "no value, or 1/0, yes/no");
            break;
        // Returns at once, so arguments after it are not looked at: "--version --bogus" succeeds,
        // while the reverse order is an error. Help works the same way.
        case OPT_VERSION: return VERSION;
        case OPT_TEST_FONT:
            if (!toSwitch(optarg, out.testFont)) return bad("--test-font", "no value, or 1/0, yes/no");
            break;
        case OPT_HELP: return HELP;
        case ':': message = name.substr(0, name.find('=')) + ": needs a value"; return ERROR;
        // For "--help=1" getopt leaves the option's code in optopt, giving "--help: takes no
        // value". An unknown long name leaves 0 there and takes the other branch.
        default:
            // A value given to an option that takes none, or a name not known.
            if (optopt && name.starts_with("--") && name.find('=') != std::string::npos)
                message = name.substr(0, name.find('=')) + ": takes no value";
            else message = "unknown option " + quoted(name.substr(0, name.find('=')));
            return ERROR;
        }
    }
    // The remote takes no file or word arguments: a stray one is a mistake
    // (a value without its option, or an option missing its dashes).
    if (optind < argc) {
        // Operands were permuted to the end, so this is the first of them.
        message = "unexpected argument " + quoted(argv[optind]);
        return ERROR;
    }

    // A missing display overrides even an explicit --headless=no. The second flag records that
    // headless mode was forced and not asked for; with --headless it stays false.
    if (!env.hasDisplay && !p.headless) {
        p.headless = true;
        out.headlessForLackOfDisplay = true;
    }
    if (!resGiven) p.resDir = defaultResDir(env);
    if (!homeGiven) p.homeDir = defaultHomeDir(env);
    // Has to follow the display check above, which may have just turned headless on, and precede
    // the screenshot check, which must see the default path.
    out.applyHeadlessDefaults();
    // A run whose screenshot could not be written fails now, not at its end.
    if (std::string why = out.screenshotProblem(); !why.empty()) {
        message = why;
        return ERROR;
    }
    return RUN;
}

// The screenshot name is spliced in from its constant, but the "5 s" is plain text and has to be
// kept in step with HEADLESS_RUN_FOR_SECONDS by hand. The same goes for the value ranges, which
// parse checks separately.
std::string LauncherOptions::usage(const std::string& program)
{
    return "Usage: " + program +
           " [OPTION]...\n"
           "A touch-screen remote control for a PC media player.\n"
           "\n"
           "Display and automation:\n"
           "  --headless[=yes|no]      no window (the default without DISPLAY/WAYLAND_DISPLAY);\n"
           "                           runs for 5 s and writes " +
           HEADLESS_SCREENSHOT +
           "\n"
           "  --screenshot PATH        write the last frame as PNG at exit\n"
           "  --run-for SECONDS        quit after this time, up to a year (0: until quit)\n"
           "  --input-script FILE      replay timed taps, drags and keys\n"
           "  --dump-screen PATH       describe the screen's objects as JSON at exit\n"
           "  --answer yes|no|timeout  how message boxes are answered headless\n"
           "  --bpp 16|32              screen colour depth reported to the application\n"
           "\n"
           "Folders:\n"
           "  --res DIR                application resources\n"
           "  --home DIR               per-user data (created if missing)\n"
           "\n"
           "Device:\n"
           "  --local-ip A.B.C.D       the phone's address (default: first interface)\n"
           "  --broadcast-redirect A.B.C.D  send broadcasts to this address instead\n"
           "  --service-host A.B.C.D   also search for the service at this address\n"
           "  --mac TEXT               the Wi-Fi MAC address text (default: none, and the remote makes its own)\n"
           "  --wifi on|off|ask        Wi-Fi state (ask: off, can be switched on)\n"
           "  --wifi-delay MS          time Wi-Fi takes to switch\n"
           "  --battery LEVEL          battery level 0 (full) to 4 (empty)\n"
           "  --platform-version X.Y.Z reported platform version\n"
           "  --sensor-script FILE     timed motion sensor samples\n"
           "  --accelerometer[=yes|no] window: motion samples from the device's accelerometer\n"
           "  --log-datagrams[=yes|no] log every datagram sent and received, each tick and each frame shown\n"
           "  --test-font[=yes|no]     glyphs as boxes of fixed metrics (pixel checks)\n"
           "  -h, --help               show this help\n"
           "  --version                show the version\n"
           "\n"
           "Every option also takes its value as --option=VALUE.\n"
           "\n"
           "Window keys: side up = Page Up, F7, Up; side down = Page Down, F8, Down;\n"
           "camera (play/pause) = Space, F9, C; yes = Y, Return; no = N, Escape.\n"
           "\n"
           "Exit status: 0 when the remote ran and quit, 1 when it could not start\n"
           "(for example a missing or empty skin), 2 for a bad command line.\n";
}

}}  // namespace Osp::Launcher
