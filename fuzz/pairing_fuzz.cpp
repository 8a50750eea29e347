// Arbitrary bytes as what the two ends of a keyed session read: sealed frames
// (0x01 | counter | ciphertext | tag) in both directions, the pair lines that
// follow the open, wait, connect and close lines on the phone, and sealed
// datagrams reaching the service. Each input starts with a real handshake
// (the service's KeyedSessions, the phone's session keys, the first frame that
// makes them the session's). Then each record is one byte that picks what to
// do, one length byte and that many bytes:
//   0  the bytes as a frame to the service;     4  the bytes as a frame to the phone;
//   1  the phone seals the bytes (the frame is   5  the service seals the bytes,
//      maybe damaged) and the service opens it;     the phone opens it;
//   2  an earlier phone frame, again;            3  the phone seals and holds the frame;
//   6  the bytes as a line to a searching keyed client;
//   7  the bytes as a datagram to a keyed service's command port.
// Checked after every record:
//  - neither end accepts a frame the other did not seal, nor one twice, nor
//    one whose counter is not above the last accepted, and what it opens is
//    exactly what was sealed; an undamaged fresh frame is accepted;
//  - no line can key the client (nobody here holds the service's keys);
//  - a sealed-looking datagram is never answered with more bytes than it has.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "net/c4Client.h"
#include "platform/base/String.h"
#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"
#include "platform/security/SessionKeys.h"
#include "service/MediaService.h"
#include "service/pairing/KeyedSessions.h"
#include "service/pairing/ServiceIdentity.h"
#include "service/players/Playlist.h"
#include "service/players/SimulatedPlayer.h"

using namespace Osp::Security;
using Osp::Base::String;
using zimfuzz::fail;

namespace {

constexpr uint32_t SELF = 0x0a000001;
constexpr uint32_t PHONE = 0x0a000002;
constexpr long long OPENED_MS = 1000;
constexpr int MAX_RECORDS = 48;

uint64_t counterOf(const std::string& frame)
{
    uint64_t c = 0;
    for (size_t i = 1; i < SealedChannel::HEADER; ++i) c = (c << 8) | static_cast<uint8_t>(frame[i]);
    return c;
}

// What one direction sealed and what its receiver accepted.
struct Direction {
    std::map<std::string, std::string> sealed;  // frame -> its text
    std::set<std::string> accepted;
    uint64_t lastAccepted = 0;

    // `opened`: the receiver's answer for `frame` (its text when accepted).
    void check(const std::string& frame, const std::optional<std::string>& opened, bool mustAccept)
    {
        if (!opened) {
            if (mustAccept) fail("a fresh undamaged frame was refused");
            return;
        }
        const auto it = sealed.find(frame);
        if (it == sealed.end()) fail("accepted a frame nobody sealed");
        if (!accepted.insert(frame).second) fail("accepted a frame twice");
        if (counterOf(frame) <= lastAccepted) fail("accepted a frame not above the last one");
        if (*opened != it->second) fail("opened text differs from what was sealed");
        lastAccepted = counterOf(frame);
    }
};

std::string sealWith(SealedChannel& channel, const std::string& text)
{
    std::string frame(text.size() + SealedChannel::OVERHEAD, '\0');
    frame.resize(channel.seal(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<uint8_t*>(frame.data()), frame.size()));
    return frame;
}

std::optional<std::string> openWith(SealedChannel& channel, const std::string& frame)
{
    std::string text(frame.size(), '\0');
    const long n = channel.open(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(),
                                reinterpret_cast<uint8_t*>(text.data()), text.size());
    if (n < 0) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    return text;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::string field;
    for (char c : line)
        if (c == ';') out.push_back(std::exchange(field, {}));
        else field += c;
    return out;
}

struct Keys : zimfuzz::Sandbox {
    std::shared_ptr<zimsvc::ServiceIdentity> identity = std::make_shared<zimsvc::ServiceIdentity>();
    KeyPair phone = PairingKeys::newKeyPair();
    KeyPair phoneEphemeral = PairingKeys::newKeyPair();
    std::optional<c4Client> client;
    Keys()
    {
        identity->makeEphemeral();
        client.emplace();
    }
};

// The phone's side of the handshake: keys from the service's pair line, or none.
bool phoneKeys(const Keys& k, const std::string& line, SealedChannel& out)
{
    const std::vector<std::string> f = fields(line);
    Key service, theirs;
    uint8_t confirm[CONFIRM_BYTES];
    size_t n = 0;
    SessionKeys keys;
    if (f.size() < 5 || f[0] != "pair" || !PairingKeys::keyFromText(f[2], service) ||
        service != k.identity->keys().publicKey || !PairingKeys::keyFromText(f[3], theirs) ||
        !PairingKeys::bytesFromText(f[4], confirm, sizeof confirm, n) || n != CONFIRM_BYTES ||
        !SessionKeys::forPhone(k.phone, k.phoneEphemeral, service, theirs, keys))
        return false;
    Confirm got{};
    std::copy(confirm, confirm + CONFIRM_BYTES, got.begin());
    if (!SessionKeys::sameConfirm(got, keys.confirm)) return false;
    out = SealedChannel(keys);
    return true;
}

size_t answered(const std::vector<zimsvc::Outgoing>& out)
{
    size_t bytes = 0;
    for (const zimsvc::Outgoing& o : out) bytes += o.text.size() + (o.sealed ? 0 : 1);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Keys& k = zimfuzz::once<Keys>();
    if (!k.identity->usable()) fail("no service keys");

    // The handshake, then the first frame that makes its keys the session's.
    zimsvc::KeyedSessions service(k.identity.get());
    const std::string line =
        service.handshake(PHONE, "media", k.phone.publicKey, k.phoneEphemeral.publicKey, OPENED_MS);
    SealedChannel phone;
    if (!phoneKeys(k, line, phone)) fail("the handshake does not key the phone");
    Direction up, down;
    auto serviceOpens = [&](const std::string& frame) -> std::optional<std::string> {
        std::string text;
        bool promoted = false;
        if (!service.open(PHONE, OPENED_MS, reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), text,
                          promoted))
            return std::nullopt;
        if (promoted) service.bind(PHONE, OPENED_MS);
        return text;
    };
    {
        const std::string first = sealWith(phone, "media.init 10.0.0.1");
        up.sealed[first] = "media.init 10.0.0.1";
        up.check(first, serviceOpens(first), true);
    }
    SealedChannel* live = service.live(PHONE, OPENED_MS);
    if (!live) fail("the first frame did not make the session keyed");

    k.client.reset();  // every input starts from a new client
    c4Client& client = k.client.emplace();
    client.m_name = String("media");
    client.setIdentity(k.phone);
    client.m_state = c4Client::STATE_SEARCHING;
    std::unique_ptr<zimsvc::MediaService> media;
    std::vector<std::string> upFrames;

    size_t at = 0;
    for (int r = 0; r < MAX_RECORDS && at + 2 <= size; ++r) {
        const uint8_t pick = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        // A damaged frame: one byte changed (the byte and the change from the pick and the bytes).
        auto damage = [&](std::string frame) {
            if (!(pick & 0x08) || frame.empty()) return frame;
            const size_t where = (length ? static_cast<uint8_t>(bytes[0]) : 0) % frame.size();
            frame[where] = static_cast<char>(frame[where] ^ ((pick >> 4) | 1));
            return frame;
        };

        switch (pick & 7) {
        case 0: up.check(bytes, serviceOpens(bytes), false); break;
        case 1:
        case 3: {
            const std::string frame = sealWith(phone, bytes);
            if (frame.empty()) fail("the phone could not seal");
            up.sealed[frame] = bytes;
            upFrames.push_back(frame);
            if ((pick & 7) == 3) break;
            const std::string sent = damage(frame);
            up.check(sent, serviceOpens(sent), sent == frame);
            break;
        }
        case 2:
            if (!upFrames.empty()) {
                const std::string& frame = upFrames[(length ? static_cast<uint8_t>(bytes[0]) : 0) % upFrames.size()];
                up.check(frame, serviceOpens(frame), false);
            }
            break;
        case 4: down.check(bytes, openWith(phone, bytes), false); break;
        case 5: {
            const std::string frame = sealWith(*live, bytes);
            if (frame.empty()) fail("the service could not seal");
            down.sealed[frame] = bytes;
            const std::string sent = damage(frame);
            down.check(sent, openWith(phone, sent), sent == frame);
            break;
        }
        case 6: {
            String text = String::FromLatin1(bytes.data(), static_cast<int>(bytes.size()));
            client.m_net.notePeer(Osp::Net::Ip4Address((pick & 0x10) ? 0x7f000002u : 0x7f000003u));
            k.clock.advance(1 + (pick >> 5) * 700);
            client.onCallback(String("socket_string"), &client.m_net, &text);
            if (client.keyed() || client.m_channel.keyed()) fail("a line keyed the client");
            break;
        }
        case 7: {
            if (!media) {
                zimsvc::ServiceConfig config;
                config.identity = k.identity;
                media = std::make_unique<zimsvc::MediaService>(
                    config, std::make_unique<zimsvc::SimulatedPlayer>(zimsvc::builtInPlaylist()));
            }
            const uint32_t host = PHONE + ((pick >> 4) & 3);
            media->tick((pick >> 6) * 700);
            const std::vector<zimsvc::Outgoing> out =
                media->onCommand(zimsvc::Peer{host, 40000}, SELF, bytes.data(), bytes.size(), 0);
            if (SealedChannel::looksSealed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) &&
                answered(out) > bytes.size())
                fail("a sealed datagram got more bytes back than it had");
            break;
        }
        }
    }
    return 0;
}
