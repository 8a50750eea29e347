/*
 * Makes key pairs with libsodium, turns keys and other bytes into URL-safe base64 text and back,
 * and derives a six-digit code from two keys. One base64 variant serves both directions, so text
 * written here can be read back here.
 */
#include "platform/security/PairingKeys.h"

#include <sodium.h>

#include <cstdio>

namespace Osp { namespace Security {

// Unlike a plain memset, this wipe is not optimised away just before the memory is released.
KeyPair::~KeyPair() { sodium_memzero(secretKey.data(), secretKey.size()); }

bool PairingKeys::ready()
{
    // sodium_init gives 1 when it has already run, so only a negative value is a failure. The
    // outcome is kept for the life of the process.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

KeyPair PairingKeys::newKeyPair()
{
    KeyPair pair;
    if (ready()) crypto_kx_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

namespace {

constexpr int VARIANT = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string toText(const uint8_t* bytes, size_t length)
{
    // The length macro counts the terminator: 32 bytes need 43 characters, so 44 are reserved and
    // the last is cut off.
    std::string out(sodium_base64_ENCODED_LEN(length, VARIANT), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, length, VARIANT);
    out.resize(out.size() - 1);  // the terminator sodium writes
    return out;
}

bool fromText(const std::string& text, Key& out)
{
    size_t length = 0;
    const char* end = nullptr;
    if (!PairingKeys::ready() || text.size() != 43) return false;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end, VARIANT) != 0)
        return false;
    // Because end is passed, sodium stops at a foreign character without failing; comparing end
    // refuses such text.
    return length == KEY_BYTES && end == text.data() + text.size();
}

}  // namespace

std::string PairingKeys::bytesText(const uint8_t* bytes, size_t length)
{
    return ready() ? toText(bytes, length) : std::string();
}

bool PairingKeys::bytesFromText(const std::string& text, uint8_t* out, size_t room, size_t& length)
{
    const char* end = nullptr;
    length = 0;
    if (!ready() || sodium_base642bin(out, room, text.data(), text.size(), nullptr, &length, &end, VARIANT) != 0)
        return false;
    return end == text.data() + text.size();
}

bool PairingKeys::fromSecretText(const std::string& text, KeyPair& out)
{
    if (!fromText(text, out.secretKey)) return false;
    return crypto_scalarmult_base(out.publicKey.data(), out.secretKey.data()) == 0;
}

std::string PairingKeys::secretText(const KeyPair& pair) { return toText(pair.secretKey.data(), KEY_BYTES); }

std::string PairingKeys::keyText(const Key& key) { return ready() ? toText(key.data(), KEY_BYTES) : std::string(); }

bool PairingKeys::keyFromText(const std::string& text, Key& out) { return fromText(text, out); }

// The order of the keys counts: swapping phone and service gives a different code.
std::string PairingKeys::pairingCode(const Key& phone, const Key& service)
{
    if (!ready()) return std::string();
    static const char CONTEXT[] = "zim pairing code";
    uint8_t hash[8];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof hash);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(CONTEXT), sizeof CONTEXT - 1);
    crypto_generichash_update(&state, phone.data(), phone.size());
    crypto_generichash_update(&state, service.data(), service.size());
    crypto_generichash_final(&state, hash, sizeof hash);
    uint64_t n = 0;
    // Joined with the first byte highest, so the number does not depend on the host's byte order.
    for (uint8_t b : hash) n = (n << 8) | b;
    char text[8];
    // Leading zeros are kept: a remainder of 42 becomes 000042.
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(n % 1000000u));
    return text;
}

}}  // namespace Osp::Security
