// zim-media-service: the PC side of the remote control, with a simulated player.

#include <arpa/inet.h>
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "service/MediaService.h"
#include "service/Playlist.h"
#include "service/Protocol.h"
#include "service/ServiceLoop.h"

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: zim-media-service [options]\n"
                 "  --bind A.B.C.D         listen on this address only (default: every interface)\n"
                 "  --discovery-port N     discovery and session port (default 6633)\n"
                 "  --command-port N       command port (default 6634)\n"
                 "  --log                  show every datagram sent and received on stderr\n"
                 "  --paused               start with the player paused (default: playing)\n"
                 "  --player simulated     the built-in stand-in player\n"
                 "  --help                 this text\n"
                 "SIGUSR1 ends every session; SIGINT or SIGTERM stops the service.\n");
}

bool parsePort(const char* text, uint16_t& port)
{
    int v = 0;
    if (!zimsvc::parseInt(text, v) || v < 1 || v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    zimsvc::LoopOptions options;
    bool startPaused = false;
    static const option longOptions[] = {
        {"bind", required_argument, nullptr, 'b'},
        {"discovery-port", required_argument, nullptr, 'd'},
        {"command-port", required_argument, nullptr, 'c'},
        {"log", no_argument, nullptr, 'l'},
        {"paused", no_argument, nullptr, 'p'},
        {"player", required_argument, nullptr, 'P'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int opt;
    while ((opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (opt) {
        case 'b': {
            in_addr a{};
            if (inet_pton(AF_INET, optarg, &a) != 1) {
                std::fprintf(stderr, "zim-media-service: not an IPv4 address: %s\n", optarg);
                return 2;
            }
            options.bindAddress = ntohl(a.s_addr);
            // A bound address is named in the offers: it must be one a phone can send
            // to. 0.0.0.0 is the default, every interface.
            if (options.bindAddress != 0 && !zimsvc::ServiceLoop::sendable(zimsvc::Peer{options.bindAddress, 1})) {
                std::fprintf(stderr, "zim-media-service: %s is not a unicast address\n", optarg);
                return 2;
            }
            break;
        }
        case 'd':
            if (!parsePort(optarg, options.discoveryPort)) {
                std::fprintf(stderr, "zim-media-service: bad discovery port: %s\n", optarg);
                return 2;
            }
            break;
        case 'c':
            if (!parsePort(optarg, options.commandPort)) {
                std::fprintf(stderr, "zim-media-service: bad command port: %s\n", optarg);
                return 2;
            }
            break;
        case 'l': options.log = true; break;
        case 'p': startPaused = true; break;
        case 'P':
            if (std::strcmp(optarg, "simulated") != 0) {
                std::fprintf(stderr, "zim-media-service: unknown player: %s\n", optarg);
                return 2;
            }
            break;
        case 'h': usage(stdout); return 0;
        default: usage(stderr); return 2;
        }
    }
    if (optind < argc) {
        usage(stderr);
        return 2;
    }
    if (options.discoveryPort == options.commandPort) {
        std::fprintf(stderr, "zim-media-service: the two ports must differ\n");
        return 2;
    }

    zimsvc::ServiceConfig config;
    config.commandPort = options.commandPort;
    zimsvc::Player player(zimsvc::builtInPlaylist());
    // A demo wants to see the position move from the first report on.
    if (!startPaused) player.togglePlay();
    zimsvc::MediaService service(config, std::move(player));
    zimsvc::ServiceLoop loop(options, service);
    if (!loop.open()) return 1;
    std::fprintf(stderr, "zim-media-service: listening on %s (discovery) and port %u (commands)\n",
                 zimsvc::peerText(zimsvc::Peer{options.bindAddress, options.discoveryPort}).c_str(),
                 static_cast<unsigned>(options.commandPort));
    return loop.run();
}
