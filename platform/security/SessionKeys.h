#pragma once
// The key schedule of one session. Each end has a static key pair (its
// identity) and makes a fresh ephemeral one for the open handshake; both
// compute three X25519 results:
//   ee = DH(phone ephemeral, service ephemeral)  forward secrecy
//   se = DH(phone static,    service ephemeral)  the phone proves its key
//   es = DH(phone ephemeral, service static)     the service proves its key
// and hash them with the four public keys (BLAKE2b) into one root, from which
// crypto_kdf derives a key for each direction and the service's confirmation.
// A stolen static key lets nobody read past sessions (ee), nor pose as the
// other end to its owner (each end's static key is used only against the
// other's ephemeral).

#include <array>
#include <cstdint>

#include "platform/security/PairingKeys.h"

namespace Osp { namespace Security {

constexpr size_t CONFIRM_BYTES = 16;
using Confirm = std::array<uint8_t, CONFIRM_BYTES>;

struct SessionKeys {
    Key send{};
    Key receive{};
    Confirm confirm{};  // the service's proof that it holds its static key
    ~SessionKeys();
    SessionKeys() = default;
    SessionKeys(const SessionKeys&) = default;
    SessionKeys& operator=(const SessionKeys&) = default;

    // False (keys unusable) when a public key is a point no session may use.
    static bool forPhone(const KeyPair& phone, const KeyPair& phoneEphemeral, const Key& service,
                         const Key& serviceEphemeral, SessionKeys& out);
    static bool forService(const KeyPair& service, const KeyPair& serviceEphemeral, const Key& phone,
                           const Key& phoneEphemeral, SessionKeys& out);
    static bool sameConfirm(const Confirm& a, const Confirm& b);
};

}}  // namespace Osp::Security
