// Arbitrary bytes as the datagrams the media service reads, on its discovery
// port and on its command ports. Each line feed ends one datagram; its first
// byte picks the channel, the sender (four hosts, two ports each), the port
// it arrives at (the service's one command port or the session's own) and how
// far the clock moves on first. Sessions get ports from a fake, so nothing is
// sent anywhere. After every datagram:
//  - a discovery datagram gets at most one answer, and only to its sender;
//  - nothing is ever sent to an address that did not speak to the service;
//  - the command channel carries reports only to a host that has a session,
//    on the port its confirmation named, to the port it speaks from;
//  - a session's port is one the fake handed out and has not taken back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "service/MediaService.h"
#include "service/SessionPorts.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

constexpr uint32_t SELF = 0x0a000001;
constexpr int MAX_DATAGRAMS = 64;

struct FakePorts : SessionPorts {
    uint16_t open() override
    {
        if (last == 60999) return 0;  // as a kernel with no ports left
        live.insert(++last);
        return last;
    }
    void close(uint16_t port) override
    {
        if (!live.erase(port)) std::abort();  // closed twice, or never opened
    }
    uint16_t last = 50000;
    std::set<uint16_t> live;
};

void check(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FakePorts ports;
    ServiceConfig config;
    config.maxPhones = 3;
    config.sessionPorts = &ports;
    MediaService service(config, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    std::set<uint32_t> spoke;

    size_t at = 0;
    for (int n = 0; n < MAX_DATAGRAMS && at < size; ++n) {
        const uint8_t pick = data[at++];
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        const char* bytes = reinterpret_cast<const char*>(data + at);
        const size_t length = end - at;
        at = end + 1;

        const uint32_t host = SELF + 1 + ((pick >> 1) & 3);
        const uint16_t from = (pick & 0x20) ? 6633 : 40000;
        service.tick((pick >> 6) * 700);
        spoke.insert(host);
        std::vector<Outgoing> out;
        if (pick & 1) {
            out = service.onDiscovery(Peer{host, from}, SELF, bytes, length);
            size_t answers = 0;
            for (const Outgoing& o : out)
                if (o.channel == Channel::DISCOVERY) {
                    ++answers;
                    check(o.to == (Peer{host, from}));
                }
            check(answers <= 1);
        } else {
            const uint16_t arrived = (pick & 0x10) ? service.sessionPort(host) : 0;
            out = service.onCommand(Peer{host, from}, SELF, bytes, length, arrived);
        }
        for (const Outgoing& o : out) {
            check(spoke.count(o.to.address) == 1);
            if (o.channel != Channel::COMMAND) continue;
            check(service.isOpen(o.to.address));
            check(o.fromPort == service.sessionPort(o.to.address));
            check(o.fromPort == config.commandPort || ports.live.count(o.fromPort) == 1);
        }
        for (const Outgoing& o : service.tick(1))
            if (o.channel == Channel::COMMAND) check(service.hasSession(o.to));
    }
    return 0;
}
