#pragma once
// Long-lived X25519 key pairs (libsodium's crypto_kx), their text form and the
// six-digit code the owner compares on both screens. The secret half never
// leaves this area as text except through secretText(), for the key's own file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Osp { namespace Security {

constexpr size_t KEY_BYTES = 32;
using Key = std::array<uint8_t, KEY_BYTES>;

struct KeyPair {
    Key publicKey{};
    Key secretKey{};
    ~KeyPair();  // the secret is wiped
    KeyPair() = default;
    KeyPair(const KeyPair&) = default;
    KeyPair& operator=(const KeyPair&) = default;
};

class PairingKeys {
public:
    // libsodium started (once); false when it cannot be (no crypto at all then).
    static bool ready();
    static KeyPair newKeyPair();
    // A key pair from its secret half (the public half recomputed): false when the text is no key.
    static bool fromSecretText(const std::string& text, KeyPair& out);
    static std::string secretText(const KeyPair& pair);
    // 43 characters of URL-safe base64 without padding: no ';', no blank, no 0x00.
    static std::string keyText(const Key& key);
    static bool keyFromText(const std::string& text, Key& out);
    // Any bytes in the same text form, and back (false for text that is not it).
    static std::string bytesText(const uint8_t* bytes, size_t length);
    static bool bytesFromText(const std::string& text, uint8_t* out, size_t room, size_t& length);
    // Six decimal digits from a hash of both public keys, the phone's first:
    // neither end chooses it alone.
    static std::string pairingCode(const Key& phone, const Key& service);
};

}}  // namespace Osp::Security
