// What pairing by key costs a session: the bytes a sealed datagram carries
// beyond the plain one, and the CPU of sealing it at one end and opening it at
// the other, for a command and for the reports a phone gets most (a position
// report, a title, a 14-item playlist window); beside it the open handshake,
// paid once per session at each end. Medians of 7 batches.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/security/PairingKeys.h"
#include "platform/security/SealedChannel.h"
#include "platform/security/SessionKeys.h"

using namespace Osp::Security;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int BATCH = 20000;
constexpr int BATCHES = 7;
constexpr double GOAL_BYTES = 48;
constexpr double GOAL_US = 20;

template <class F> double medianMicros(int per, F f)
{
    std::vector<double> runs;
    for (int b = 0; b < BATCHES; ++b) {
        const auto t0 = Clock::now();
        for (int i = 0; i < per; ++i) f();
        runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / per);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

int main()
{
    if (!PairingKeys::ready()) {
        std::fprintf(stderr, "pairing_bench: libsodium could not start\n");
        return 1;
    }
    const KeyPair phone = PairingKeys::newKeyPair(), service = PairingKeys::newKeyPair();
    KeyPair pe = PairingKeys::newKeyPair(), se = PairingKeys::newKeyPair();
    SessionKeys atPhone, atService;
    SessionKeys::forPhone(phone, pe, service.publicKey, se.publicKey, atPhone);
    SessionKeys::forService(service, se, phone.publicKey, pe.publicKey, atService);
    SealedChannel phoneEnd(atPhone), serviceEnd(atService);

    std::string window = "media.shortlist 1 ";
    for (int i = 0; i < 14; ++i) window += "Some Artist Name - A Title Of Middling Length\t";
    const struct {
        const char* what;
        std::string text;
        bool fromPhone;
    } messages[] = {
        {"command media.next", "media.next", true},
        {"command media.set_volume", "media.set_volume 42.50", true},
        {"report media.pos", "media.pos 42.50 1:02 [3/31] 3:10", false},
        {"report media.title", "media.title Mira Calloway - Paper Boats", false},
        {"report media.shortlist (14 items)", window, false},
    };
    bool within = true;
    std::printf("%-36s %8s %8s %10s %14s\n", "message", "plain B", "sealed B", "extra B", "seal+open us");
    for (const auto& m : messages) {
        SealedChannel& sender = m.fromPhone ? phoneEnd : serviceEnd;
        SealedChannel& receiver = m.fromPhone ? serviceEnd : phoneEnd;
        std::vector<uint8_t> frame(m.text.size() + SealedChannel::OVERHEAD), out(frame.size());
        long opened = 0;
        const double us = medianMicros(BATCH, [&] {
            const size_t n =
                sender.seal(reinterpret_cast<const uint8_t*>(m.text.data()), m.text.size(), frame.data(), frame.size());
            opened = receiver.open(frame.data(), n, out.data(), out.size());
        });
        if (opened != static_cast<long>(m.text.size())) {
            std::fprintf(stderr, "pairing_bench: a frame did not open\n");
            return 1;
        }
        const size_t plain = m.text.size() + 1;  // with its 0x00
        const size_t sealed = m.text.size() + SealedChannel::OVERHEAD;
        const double extra = static_cast<double>(sealed) - static_cast<double>(plain);
        within = within && extra <= GOAL_BYTES && us <= GOAL_US;
        std::printf("%-36s %8zu %8zu %10.0f %14.2f\n", m.what, plain, sealed, extra, us);
    }
    std::printf(
        "[ figures  ] extra bytes per datagram: %zu (goal <= %.0f); seal + open per datagram: see above "
        "(goal <= %.0f us)\n",
        SealedChannel::OVERHEAD - 1, GOAL_BYTES, GOAL_US);

    // Once per session: the phone's side and the service's side of the handshake.
    const double phoneUs = medianMicros(200, [&] {
        KeyPair e = PairingKeys::newKeyPair();
        SessionKeys k;
        SessionKeys::forPhone(phone, e, service.publicKey, se.publicKey, k);
    });
    const double serviceUs = medianMicros(200, [&] {
        KeyPair e = PairingKeys::newKeyPair();
        SessionKeys k;
        SessionKeys::forService(service, e, phone.publicKey, pe.publicKey, k);
    });
    std::printf("[ figures  ] open handshake, once per session: phone %.0f us, service %.0f us\n", phoneUs, serviceUs);
    std::printf("[ figures  ] within the goals: %s\n", within ? "yes" : "no");
    return 0;
}
