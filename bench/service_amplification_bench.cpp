// What a stranger can make the service send, per byte it sends: every kind of
// datagram, as one datagram and as a ten-second stream at 100 and 1000 a
// second, from one host, from a new (forged) address each time, and from a
// session of the stranger's own beside one real phone. The service's logic
// runs on its own clock without sockets; the simulated player is paused, so
// nothing is sent that the stranger did not cause. Prints bytes out / bytes in
// (UDP payload) and the most bytes a second that went out.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "service/MediaService.h"
#include "service/Playlist.h"
#include "service/Protocol.h"
#include "service/SimulatedPlayer.h"

using namespace zimsvc;

namespace {

constexpr uint32_t SELF = 0x0a000001;      // 10.0.0.1
constexpr uint32_t PHONE = 0x0a000005;     // a real phone with a session
constexpr uint32_t STRANGER = 0x0a000009;  // one host
const std::string OPEN = "open;media;10.0.0.1;bada phone:02:00:00:00:00:09;";

enum class From { ONE_HOST, FORGED_HOSTS, OWN_SESSION, NO_SESSION };

struct Kind {
    const char* name;
    Channel channel;
    From from;
    std::string bytes;  // the datagram, its 0x00 included
};

std::string datagram(const std::string& text) { return text + std::string(1, '\0'); }

std::string packed(const std::string& text)
{
    std::string out;
    while (out.size() + text.size() + 1 <= MAX_DATAGRAM) out += datagram(text);
    return out;
}

struct Result {
    double ratio = 0;
    long long peakPerSecond = 0;
};

size_t bytesOf(const std::vector<Outgoing>& out)
{
    size_t n = 0;
    for (const Outgoing& o : out) n += std::min(o.text.size(), MAX_TEXT) + 1;
    return n;
}

// `count` datagrams of one kind, `perSecond` of them a second.
Result run(const Kind& k, int count, int perSecond)
{
    MediaService s(ServiceConfig{}, std::make_unique<SimulatedPlayer>(builtInPlaylist()));
    auto phoneOpens = [&](uint32_t host) {
        const std::string open = datagram(OPEN), init = datagram("media.init 10.0.0.1");
        s.onDiscovery(Peer{host, 6633}, SELF, open.data(), open.size());
        s.onCommand(Peer{host, 6634}, SELF, init.data(), init.size());
    };
    phoneOpens(PHONE);
    if (k.from == From::OWN_SESSION) phoneOpens(STRANGER);
    s.tick(1000);  // the set-up's answers are a moment ago

    const long long stepMs = 1000 / perSecond;
    size_t in = 0, out = 0, thisSecond = 0;
    long long peak = 0, clock = 0, secondStart = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t host = k.from == From::FORGED_HOSTS ? 0x0a100000 + static_cast<uint32_t>(i) : STRANGER;
        if (k.from == From::NO_SESSION) host = 0x0a000077;
        const Peer from{host, static_cast<uint16_t>(k.channel == Channel::DISCOVERY ? 6633 : 6634)};
        in += k.bytes.size();
        size_t sent =
            bytesOf(k.channel == Channel::DISCOVERY ? s.onDiscovery(from, SELF, k.bytes.data(), k.bytes.size())
                                                    : s.onCommand(from, SELF, k.bytes.data(), k.bytes.size()));
        sent += bytesOf(s.tick(stepMs));
        clock += stepMs;
        out += sent;
        thisSecond += sent;
        if (clock - secondStart >= 1000) {
            peak = std::max(peak, static_cast<long long>(thisSecond));
            thisSecond = 0;
            secondStart = clock;
        }
    }
    // What was held back goes out afterwards: it counts too.
    for (int i = 0; i < 10; ++i) out += bytesOf(s.tick(100));
    peak = std::max(peak, static_cast<long long>(thisSecond));
    return Result{static_cast<double>(out) / static_cast<double>(in), peak};
}

}  // namespace

int main()
{
    const std::vector<Kind> kinds = {
        {"whois", Channel::DISCOVERY, From::ONE_HOST, datagram("whois;")},
        {"search", Channel::DISCOVERY, From::ONE_HOST, datagram("search;media;")},
        {"open", Channel::DISCOVERY, From::ONE_HOST, datagram(OPEN)},
        {"close", Channel::DISCOVERY, From::ONE_HOST, datagram("close;media;")},
        {"2 KB of whois lines", Channel::DISCOVERY, From::ONE_HOST, packed("whois;")},
        {"2 KB of search lines", Channel::DISCOVERY, From::ONE_HOST, packed("search;media;")},
        {"junk", Channel::DISCOVERY, From::ONE_HOST, datagram("x")},
        {"whois, forged senders", Channel::DISCOVERY, From::FORGED_HOSTS, datagram("whois;")},
        {"search, forged senders", Channel::DISCOVERY, From::FORGED_HOSTS, datagram("search;media;")},
        {"open, forged senders", Channel::DISCOVERY, From::FORGED_HOSTS, datagram(OPEN)},
        {"bare open, forged senders", Channel::DISCOVERY, From::FORGED_HOSTS, datagram("open;media;")},
        {"command, no session", Channel::COMMAND, From::NO_SESSION, datagram("media.next")},
        {"command, forged senders", Channel::COMMAND, From::FORGED_HOSTS, datagram("media.next")},
        {"2 KB of commands, no session", Channel::COMMAND, From::NO_SESSION, packed("media.next")},
    };
    std::vector<Kind> all = kinds;
    for (const char* word :
         {"media.init 10.0.0.1", "media.get_complete nolist", "media.get_shortlist 14", "media.get_shortlist 100",
          "media.play", "media.prev", "media.next", "media.add_pos 5", "media.set_pos 50", "media.set_volume 40",
          "media.add_volume 5", "media.set_shuffle -1", "media.set_repeat -1", "media.set_track 7", "media.close"})
        all.push_back({word, Channel::COMMAND, From::OWN_SESSION, datagram(word)});
    all.push_back({"2 KB of media.next, own session", Channel::COMMAND, From::OWN_SESSION, packed("media.next")});
    all.push_back({"2 KB of get_complete, own session", Channel::COMMAND, From::OWN_SESSION,
                   packed("media.get_complete nolist")});

    std::printf("bytes out / bytes in (UDP payload), and the most bytes out in any second\n");
    std::printf("%-36s %8s  %8s %9s  %8s %9s\n", "datagram kind", "one", "100/s", "peak B/s", "1000/s", "peak B/s");
    double worstFlood = 0;
    for (const Kind& k : all) {
        const Result one = run(k, 1, 1), slow = run(k, 1000, 100), fast = run(k, 10000, 1000);
        worstFlood = std::max(worstFlood, fast.ratio);
        std::printf("%-36s %8.2f  %8.2f %9lld  %8.2f %9lld\n", k.name, one.ratio, slow.ratio, slow.peakPerSecond,
                    fast.ratio, fast.peakPerSecond);
    }
    std::printf("worst ratio at 1000 datagrams a second: %.2f\n", worstFlood);
    std::printf(
        "(one datagram: the protocol's own answer sizes, and for a session's commands the reports to\n"
        " both phones; below %zu bytes a second in, replies to forged senders may reach that floor)\n",
        ReplyBudget::FLOOR_BYTES);
    return 0;
}
