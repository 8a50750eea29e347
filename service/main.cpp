// zim-media-service: the PC side of the remote control. It drives the PC's own
// media players over MPRIS, or a simulated player for demos and tests.

#include <arpa/inet.h>
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/MediaService.h"
#include "service/Protocol.h"
#include "service/ServiceLoop.h"
#include "service/ServiceSettings.h"
#include "service/approval/ApprovalCommands.h"
#include "service/base/InstallLayout.h"
#include "service/base/Ipv4.h"
#include "service/bridge/BridgedNotifier.h"
#include "service/bridge/BusBridgeLoader.h"
#include "service/log/ServiceLog.h"
#include "service/pairing/ServiceIdentity.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"
#include "service/web/StoreBrowserApprovals.h"
#include "service/web/WebRemote.h"

#ifndef ZIM_VERSION
// Fallbacks for a build that does not define these three, so the program still compiles and runs
// from its source folder.
#define ZIM_VERSION "unknown"
#endif
#ifndef ZIM_SOURCE_DIR
#define ZIM_SOURCE_DIR "."
#endif
#ifndef ZIM_DATA_DIR
#define ZIM_DATA_DIR "/usr/share"
#endif

namespace {

// The caller picks the stream; --help passes standard output. The defaults named in the text are
// written by hand, so a changed default, such as webPort in main(), has to be changed here as
// well.
void usage(FILE* out)
{
    std::fprintf(out, "usage: zim-media-service [options]\n       zim-media-service %s\n",
                 zimsvc::ApprovalCommands::USAGE);
    std::fprintf(out,
                 "Lets the zimControl media remote on a phone control a media player on this PC.\n"
                 "Only phones you approved get a session (phones on this PC itself always do): an\n"
                 "unknown phone raises a desktop notification with Allow and Deny, or, without a\n"
                 "notification daemon, a log line with the command that approves it.\n"
                 "  phones                 list the approved phones and those waiting\n"
                 "  approve NUMBER         approve the waiting phone `phones` numbers so (also by\n"
                 "                         its MAC text or its address)\n"
                 "  forget MAC|HASH        take a phone (a browser: its hash) off the list (a\n"
                 "                         running service sees both)\n"
                 "  --player mpris|simulated  the PC's own players over D-Bus (default when a session\n"
                 "                         bus is reachable), or a built-in stand-in playlist (the\n"
                 "                         default without a bus, with a warning in the log)\n"
                 "  --mpris-player NAME    drive only this player (bus name suffix: vlc, mpv, ...);\n"
                 "                         NAME.* also takes its instances (vlc.instance1234)\n"
                 "  --bind A.B.C.D         listen on this address only (default: every interface)\n"
                 "  --allow CIDR           also accept phones from this range (repeatable; loopback,\n"
                 "                         private and link-local addresses are always accepted)\n"
                 "  --discovery-port N     discovery and session port (default 6633)\n"
                 "  --command-port N       command port (default 6634)\n"
                 "  --approve-all          let every phone in, approved or not (also the setting\n"
                 "                         approve-all = yes in ~/.config/zim-media-service/settings)\n"
                 "  --log                  show every datagram sent and received on stderr\n"
                 "  --paused               start the simulated player paused (default: playing)\n"
                 "  --web-port N           the web remote's HTTP port (default 6680): open the URL it\n"
                 "                         logs at start (http://<this PC>:6680/) in a phone's browser\n"
                 "  --no-web               no web remote\n"
                 "  --web-host NAME        a name of this PC the web page may be opened by (repeatable;\n"
                 "                         its addresses, localhost and 127.0.0.0/8 always are)\n"
                 "  --skin FILE            the skin the web page is laid out from (default\n"
                 "                         <resources>/classic/skin.txt; its /Res is the skin's parent folder)\n"
                 "  --res DIR              the resources folder (the skin and the page's files)\n"
                 "  --version              print the version\n"
                 "  --help                 this text\n"
                 "SIGUSR1 ends every session; SIGINT or SIGTERM stops the service.\n");
}

// Logs the message and gives 2, the exit status for a bad command line. Callers that fail for
// another reason use it for the message only and return 1 themselves.
int fail(const std::string& message)
{
    zimsvc::ServiceLog::error(message);
    return 2;
}

bool parsePort(const char* text, uint16_t& port)
{
    int v = 0;
    // The range is checked while the value is still an int; narrowed first, 65537 would turn into
    // port 1. On failure the caller's port keeps its value.
    if (!zimsvc::parseInt(text, v) || v < 1 || v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

// The resources: installed beside the program, else the source tree's.
std::string defaultResDir()
{
    // A folder counts only if its web/index.html can be read, so a half-installed one is passed
    // over. The last choice, the source tree, is returned without that check.
    const std::string installed = zimsvc::InstallLayout::installedResources();
    if (!installed.empty() && access((installed + "/web/index.html").c_str(), R_OK) == 0) return installed;
    std::string data = std::string(ZIM_DATA_DIR) + "/zimcontrol/res";
    if (access((data + "/web/index.html").c_str(), R_OK) == 0) return data;
    return std::string(ZIM_SOURCE_DIR) + "/res";
}

std::string parentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    // "res/classic/skin.txt" gives "res/classic", a bare "skin.txt" gives ".", and "/skin.txt"
    // gives "/" rather than an empty string.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a session bus is there to be asked, without connecting to it; when
// not, `why` says what was looked for.
bool sessionBusLikely(std::string& why)
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        // A variable that is set decides alone: when it is empty, there is no bus, and the socket
        // below is not looked for.
        if (*address != '\0') return true;
        why = "DBUS_SESSION_BUS_ADDRESS is empty";
        return false;
    }
    // Where the user's bus listens when systemd runs it.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    // The variable is used only if it holds an absolute path. Otherwise the usual folder is built
    // from the user id, for user 1000 /run/user/1000/bus.
    std::string runtime =
        (runtimeDir && *runtimeDir == '/' ? std::string(runtimeDir) : "/run/user/" + std::to_string(getuid())) + "/bus";
    // Tests only that the path exists. A bus that does not answer shows up later, when main()
    // creates the player.
    if (access(runtime.c_str(), F_OK) == 0) return true;
    why = "DBUS_SESSION_BUS_ADDRESS is not set and there is no " + runtime;
    return false;
}

// The first line of the log says what the phones will control, and why.
void sayWhichPlayer(const std::string& kind, const std::string& pin, const std::string& noBus)
{
    if (kind == "mpris") {
        zimsvc::ServiceLog::info(std::string("driving this PC's media players over D-Bus (MPRIS)") +
                                 (pin.empty() ? "" : ", only " + pin + " (--mpris-player)"));
    } else if (noBus.empty()) {
        // An empty noBus means the simulated player was asked for by name, since the text is
        // filled in only when the default had to fall back to it.
        zimsvc::ServiceLog::info("driving the stand-in player and its built-in tracks (--player simulated)");
    } else {
        // Without a session bus (over ssh, say) the phones would see made-up
        // tracks: said plainly, with the way out.
        zimsvc::ServiceLog::warning("no D-Bus session bus (" + noBus +
                                    "): driving the stand-in player and its built-in tracks, not this PC's "
                                    "players; run the service in your desktop session (systemctl --user start "
                                    "zim-media-service) to control them, or give --player simulated to mean it");
    }
}

// Who may open a session: the approved list, asking the owner about strangers.
std::shared_ptr<zimsvc::PhoneApprovals> makeApprovals(bool approveAll)
{
    zimsvc::ApprovalOptions approvalOptions;
    zimsvc::ServiceSettings settings =
        zimsvc::ServiceSettings::read(zimsvc::ApprovalStore::defaultFolder() + "/settings");
    for (const std::string& w : settings.warnings) zimsvc::ServiceLog::warning(w);
    // Either source is enough: the command line can switch this on but cannot switch off what the
    // settings file says.
    approvalOptions.approveAll = approveAll || settings.approveAll;
    // Stays null when everyone is let in, as there is then no stranger to ask the owner about.
    std::unique_ptr<zimsvc::OwnerNotifier> notifier;
    if (approvalOptions.approveAll) {
        zimsvc::ServiceLog::warning(
            "every phone on the network may control the player, approved or not (--approve-all or the approve-all "
            "setting)");
    } else {
        notifier = std::make_unique<zimsvc::BridgedNotifier>();
    }
    // Shared, because the service and the browser approvals both work on this one object, so
    // phones and browsers follow the same list.
    auto approvals = std::make_shared<zimsvc::PhoneApprovals>(approvalOptions, std::move(notifier));
    approvals->open();
    return approvals;
}

}  // namespace

// Reads the options, runs an approval command if one is given, and otherwise builds player,
// approvals, service, loop and web remote in that order, each needing those before it. Returns 2
// for a bad command line and 1 when the player or the loop's sockets cannot be had; after that the
// status is the loop's.
int main(int argc, char** argv)
{
    zimsvc::LoopOptions options;
    zimsvc::ServiceConfig config;
    bool startPaused = false;
    bool approveAll = false;
    std::string playerKind;  // empty: decided by whether a session bus is there
    std::string mprisPin;    // empty: any player
    bool web = true;
    int webPort = 6680;
    std::string skinFile, resDir;
    std::vector<std::string> webHosts;
    // The letters are only labels for the switch below. The short option string given to
    // getopt_long is empty, so -b or -l on the command line is refused.
    static const option longOptions[] = {
        {"bind", required_argument, nullptr, 'b'},
        {"discovery-port", required_argument, nullptr, 'd'},
        {"command-port", required_argument, nullptr, 'c'},
        {"log", no_argument, nullptr, 'l'},
        {"paused", no_argument, nullptr, 'p'},
        {"player", required_argument, nullptr, 'P'},
        {"mpris-player", required_argument, nullptr, 'M'},
        {"allow", required_argument, nullptr, 'a'},
        {"web-port", required_argument, nullptr, 'W'},
        {"no-web", no_argument, nullptr, 'N'},
        {"web-host", required_argument, nullptr, 'H'},
        {"skin", required_argument, nullptr, 'S'},
        {"res", required_argument, nullptr, 'R'},
        {"approve-all", no_argument, nullptr, 'A'},
        {"version", no_argument, nullptr, 'V'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int opt;
    opterr = 0;  // our own one-line messages instead of getopt's
    while ((opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (opt) {
        case 'b': {
            const std::optional<uint32_t> address = zimsvc::parseIp(optarg);
            if (!address) return fail(std::string("not an IPv4 address: ") + optarg);
            options.bindAddress = *address;
            // A bound address is named in the offers: it must be one a phone can send
            // to. 0.0.0.0 is the default, every interface.
            if (options.bindAddress != 0 && !zimsvc::ServiceLoop::sendable(zimsvc::Peer{options.bindAddress, 1}))
                return fail(std::string(optarg) + " is not a unicast address");
            break;
        }
        case 'd':
            if (!parsePort(optarg, options.discoveryPort)) return fail(std::string("bad discovery port: ") + optarg);
            break;
        case 'c':
            if (!parsePort(optarg, options.commandPort)) return fail(std::string("bad command port: ") + optarg);
            break;
        case 'l': options.log = true; break;
        case 'p': startPaused = true; break;
        case 'P':
            // Only these two words get through, so later code can treat anything but "mpris" as
            // the simulated player.
            if (std::strcmp(optarg, "mpris") != 0 && std::strcmp(optarg, "simulated") != 0)
                return fail(std::string("unknown player: ") + optarg + " (mpris or simulated)");
            playerKind = optarg;
            break;
        case 'M':
            // An empty pin means any player further on, so an empty name has to be refused here
            // instead of silently lifting the restriction.
            if (!*optarg) return fail("--mpris-player needs a name");
            mprisPin = optarg;
            break;
        case 'a': {
            zimsvc::AddressRange range;
            if (!zimsvc::parseRange(optarg, range))
                return fail(std::string("not an address range (A.B.C.D/N): ") + optarg);
            if (zimsvc::widerThanPrivate(range))
                zimsvc::ServiceLog::warning(std::string("--allow ") + optarg +
                                            " is wider than any private network (/8): phones from far beyond this "
                                            "LAN may connect");
            // Ranges add up over repeated options. The web remote later gets a copy of the same
            // rules.
            config.senders.allow(range);
            break;
        }
        case 'W': {
            uint16_t port = 0;
            if (!parsePort(optarg, port)) return fail(std::string("bad web port: ") + optarg);
            webPort = port;
            break;
        }
        case 'N': web = false; break;
        case 'H': {
            const std::string name = optarg;
            const bool usable =
                !name.empty() && name.size() <= 253 &&
                name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") ==
                    std::string::npos;
            if (!usable) return fail("bad web host name: " + name + " (letters, digits, '-' and '.')");
            webHosts.push_back(name);
            break;
        }
        case 'S': skinFile = optarg; break;
        case 'R': resDir = optarg; break;
        case 'A': approveAll = true; break;
        // Returns on the spot, so a bad option earlier on the line is still reported first, while
        // anything after this one is not looked at.
        case 'V': std::printf("zim-media-service %s\n", ZIM_VERSION); return 0;
        case 'h': usage(stdout); return 0;
        default:
            // After refusing a long option getopt_long has moved optind past it, so the argument
            // before optind is the one to name.
            return fail(std::string("unknown or incomplete option: ") + (optind > 1 ? argv[optind - 1] : "?") +
                        " (see --help)");
        }
    }
    // Comes before any player or socket is set up, so these commands can be used while a service
    // is already running on the ports. The command word itself is passed on as the first argument.
    if (optind < argc && zimsvc::ApprovalCommands::isCommand(argv[optind])) {
        zimsvc::ApprovalStore store;
        return zimsvc::ApprovalCommands::run(std::vector<std::string>(argv + optind, argv + argc), store, stdout,
                                             stderr);
    }
    if (optind < argc) return fail(std::string("unexpected argument: ") + argv[optind] + " (see --help)");
    // Checked after all options, so a default can clash too: --command-port 6633 alone fails
    // against the default discovery port.
    if (options.discoveryPort == options.commandPort) return fail("the two ports must differ");
    std::string noBus;  // why the default is the stand-in
    // Only a missing --player leads to the guess. An explicit choice is kept, and with mpris a
    // missing bus then ends the program instead of falling back.
    if (playerKind.empty()) playerKind = sessionBusLikely(noBus) ? "mpris" : "simulated";

    config.notice = [](const std::string& line) { zimsvc::ServiceLog::info(line); };
    // The loop's options and the service's config each hold the ports, so they are copied once
    // parsing is done and the two agree.
    config.discoveryPort = options.discoveryPort;
    config.commandPort = options.commandPort;
    std::unique_ptr<zimsvc::Player> player;
    if (playerKind == "mpris") {
        // The D-Bus libraries come with the bridge, loaded only now.
        std::string why;
        const zimsvc::BusBridge* bridge = zimsvc::BusBridgeLoader::bridge(why);
        if (!bridge) {
            // The 2 that fail() returns is ignored here: the command line was fine, the machine
            // lacks something, and that exits with 1.
            fail(why + "; use --player simulated without it");
            return 1;
        }
        // The raw pointer from the bridge is owned from here on. A null one means failure, with
        // the reason left in why.
        std::unique_ptr<zimsvc::Player> mpris(bridge->createMprisPlayer("", mprisPin.c_str(), &why));
        if (!mpris) {
            fail("no D-Bus session bus (" + why + "); run it in your desktop session, or use --player simulated");
            return 1;
        }
        player = std::move(mpris);
    } else {
        auto simulated = std::make_unique<zimsvc::SimulatedPlayer>(zimsvc::builtInPlaylist());
        // A demo wants to see the position move from the first report on.
        if (!startPaused) simulated->togglePlay();
        player = std::move(simulated);
    }
    // Has to come before the identity, which is loaded from the folder of this approval store.
    config.approvals = makeApprovals(approveAll);
    {
        // The key our own remote pairs with, beside the approved phones.
        auto identity = std::make_shared<zimsvc::ServiceIdentity>();
        // A key that cannot be loaded does not stop the service: config.identity just stays unset
        // and phones are let in by approval alone.
        if (identity->load(config.approvals->store().folder())) config.identity = identity;
        else std::fprintf(stderr, "zim-media-service: pairing by key is off: %s\n", identity->error().c_str());
    }
    // Each session is told a command port of its own, so only the phone that
    // received the confirmation can speak in its session.
    zimsvc::SessionSockets sessionSockets(options.bindAddress);
    // A plain pointer, also given to the loop. The sockets are declared before service and loop,
    // so they are destroyed after both.
    config.sessionPorts = &sessionSockets;
    // The player moves into the service, and the local pointer is empty afterwards. config is not
    // moved, because its approvals and senders are still needed for the web remote.
    zimsvc::MediaService service(config, std::move(player));
    zimsvc::ServiceLoop loop(options, service, &sessionSockets);
    if (!loop.open()) return 1;
    // Said only once the loop is open, so a start that fails on its ports does not first claim to
    // drive anything.
    sayWhichPlayer(playerKind, mprisPin, noBus);
    zimsvc::ServiceLog::info(playerKind + " player; listening on " +
                             zimsvc::peerText(zimsvc::Peer{options.bindAddress, options.discoveryPort}) +
                             " (discovery) and port " + std::to_string(options.commandPort) + " (commands)");
    // The web remote: the same skin as the phone, in any phone's browser.
    if (resDir.empty()) resDir = defaultResDir();
    // Worked out after the resources folder, so --res moves the default skin along with the page
    // files, while --skin changes the skin alone.
    if (skinFile.empty()) skinFile = resDir + "/classic/skin.txt";
    // A browser is let in as a phone is (approveAll included).
    zimsvc::StoreBrowserApprovals browsers(config.approvals);
    // Built even with --no-web, where it is simply never started. Being declared last, it is
    // destroyed before the service, the loop and the approvals it refers to.
    zimsvc::WebRemote webRemote(service, browsers);
    if (web) {
        zimsvc::WebRemote::Options w;
        w.web.bindAddress = options.bindAddress;
        // The cast loses nothing: webPort is either the default or a value that parsePort() has
        // already limited to 65535.
        w.web.port = static_cast<uint16_t>(webPort);
        w.web.pageDir = resDir + "/web";
        w.web.senders = config.senders;
        w.web.hostNames = webHosts;
        w.skinFile = skinFile;
        // Two steps up from the skin file: /usr/share/zimcontrol/res/classic/skin.txt gives
        // /usr/share/zimcontrol/res. It follows --skin, not --res, so a skin kept elsewhere brings
        // its own neighbours.
        w.resDir = parentFolder(parentFolder(skinFile));
        // Without its page the service still serves the phones.
        if (webRemote.start(w)) {
            // Joined to the loop before run(), which does not return until the service is told to
            // stop.
            webRemote.attach(loop);
            for (const std::string& url : webRemote.urls()) zimsvc::ServiceLog::info("web remote at " + url);
        } else {
            zimsvc::ServiceLog::warning("no web remote: " + webRemote.error());
        }
    }
    // The status is kept so that the web remote can be stopped before returning, while the service
    // and loop it uses still exist.
    int status = loop.run();
    webRemote.stop();
    return status;
}
