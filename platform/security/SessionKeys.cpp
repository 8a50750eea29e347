/*
 * Turns one handshake's static and ephemeral keys into the session's two direction keys and the
 * confirmation value. forPhone() and forService() each compute the same three shared secrets from
 * opposite halves, and derive() hashes them with the public keys into a root and splits it. Both
 * ends reach equal keys only if slots, key order and subkey numbers agree, so a change to one side
 * needs the same change on the other.
 */
#include "platform/security/SessionKeys.h"

#include <sodium.h>

namespace Osp { namespace Security {

namespace {

// The extra byte holds the terminator; the hash and the KDF read just the first
// crypto_kdf_CONTEXTBYTES.
constexpr char KDF_CONTEXT[crypto_kdf_CONTEXTBYTES + 1] = "zimpair1";
// Distinct subkey numbers make the three outputs independent although they share one root.
enum : uint64_t { PHONE_TO_SERVICE = 1, SERVICE_TO_PHONE = 2, SERVICE_CONFIRM = 3 };

// ee, se, es in that order, then the public keys phone first: both ends hash the same bytes.
bool derive(const uint8_t (&dh)[3][KEY_BYTES], const Key& phone, const Key& service, const Key& phoneEphemeral,
            const Key& serviceEphemeral, bool forPhone, SessionKeys& out)
{
    uint8_t root[crypto_kdf_KEYBYTES];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof root);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(KDF_CONTEXT), crypto_kdf_CONTEXTBYTES);
    // Every part hashed has a fixed size, so no length or separator is needed between them.
    for (const auto& part : dh) crypto_generichash_update(&state, part, KEY_BYTES);
    for (const Key* k : {&phone, &service, &phoneEphemeral, &serviceEphemeral})
        crypto_generichash_update(&state, k->data(), k->size());
    crypto_generichash_final(&state, root, sizeof root);
    Key up, down;
    crypto_kdf_derive_from_key(up.data(), up.size(), PHONE_TO_SERVICE, KDF_CONTEXT, root);
    crypto_kdf_derive_from_key(down.data(), down.size(), SERVICE_TO_PHONE, KDF_CONTEXT, root);
    crypto_kdf_derive_from_key(out.confirm.data(), out.confirm.size(), SERVICE_CONFIRM, KDF_CONTEXT, root);
    // One end's send key is the other's receive key: the phone sends with up, and the service
    // receives with it.
    out.send = forPhone ? up : down;
    out.receive = forPhone ? down : up;
    sodium_memzero(root, sizeof root);
    sodium_memzero(up.data(), up.size());
    sodium_memzero(down.data(), down.size());
    return true;
}

bool agree(uint8_t* out, const Key& secret, const Key& peer)
{
    // -1 for a low-order point: the result would be known to anyone.
    return crypto_scalarmult(out, secret.data(), peer.data()) == 0;
}

}  // namespace

SessionKeys::~SessionKeys()
{
    sodium_memzero(send.data(), send.size());
    sodium_memzero(receive.data(), receive.size());
}

bool SessionKeys::forPhone(const KeyPair& phone, const KeyPair& phoneEphemeral, const Key& service,
                           const Key& serviceEphemeral, SessionKeys& out)
{
    if (!PairingKeys::ready()) return false;
    uint8_t dh[3][KEY_BYTES];
    // The && chain stops at the first failed agreement, so derive() never runs on a partly filled
    // dh and out keeps its old contents.
    bool ok = agree(dh[0], phoneEphemeral.secretKey, serviceEphemeral) &&
              agree(dh[1], phone.secretKey, serviceEphemeral) && agree(dh[2], phoneEphemeral.secretKey, service) &&
              derive(dh, phone.publicKey, service, phoneEphemeral.publicKey, serviceEphemeral, true, out);
    // Reached on failure too, so secrets already computed are wiped either way.
    sodium_memzero(dh, sizeof dh);
    return ok;
}

bool SessionKeys::forService(const KeyPair& service, const KeyPair& serviceEphemeral, const Key& phone,
                             const Key& phoneEphemeral, SessionKeys& out)
{
    if (!PairingKeys::ready()) return false;
    uint8_t dh[3][KEY_BYTES];
    // Mirrors forPhone() slot by slot: dh[1] here joins the service's ephemeral secret to the
    // phone's static public key, giving the value the phone gets from its static secret and the
    // service's ephemeral public key.
    bool ok = agree(dh[0], serviceEphemeral.secretKey, phoneEphemeral) &&
              agree(dh[1], serviceEphemeral.secretKey, phone) && agree(dh[2], service.secretKey, phoneEphemeral) &&
              derive(dh, phone, service.publicKey, phoneEphemeral, serviceEphemeral.publicKey, false, out);
    sodium_memzero(dh, sizeof dh);
    return ok;
}

bool SessionKeys::sameConfirm(const Confirm& a, const Confirm& b)
{
    // sodium_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
    // much of a guess matched.
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}}  // namespace Osp::Security
