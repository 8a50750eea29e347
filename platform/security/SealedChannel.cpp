/*
 * Seals and opens datagrams with one key and one counter per direction. The counter travels in the
 * clear header and also forms the nonce, so open() can rebuild the nonce from the frame alone.
 * Both calls refuse to work until the channel has been built from session keys, and again after
 * reset().
 */
#include "platform/security/SealedChannel.h"

#include <sodium.h>

namespace Osp { namespace Security {

namespace {

void nonceOf(uint64_t counter, uint8_t (&nonce)[crypto_aead_chacha20poly1305_IETF_NPUBBYTES])
{
    sodium_memzero(nonce, sizeof nonce);
    // Big-endian in the last eight bytes, the first four staying zero: counter 258 gives nonce[10]
    // = 1 and nonce[11] = 2.
    for (int i = 0; i < 8; ++i) nonce[sizeof nonce - 1 - i] = static_cast<uint8_t>(counter >> (8 * i));
}

}  // namespace

static_assert(SealedChannel::TAG == crypto_aead_chacha20poly1305_IETF_ABYTES);

SealedChannel::SealedChannel(const SessionKeys& keys) : m_send(keys.send), m_receive(keys.receive), m_keyed(true) {}

SealedChannel::~SealedChannel() { reset(); }

void SealedChannel::reset()
{
    sodium_memzero(m_send.data(), m_send.size());
    sodium_memzero(m_receive.data(), m_receive.size());
    m_sent = m_received = 0;
    m_keyed = false;
}

size_t SealedChannel::seal(const uint8_t* text, size_t length, uint8_t* out, size_t room)
{
    // Stopping at UINT64_MAX keeps the counter from wrapping, which would repeat nonces under the
    // same key.
    if (!m_keyed || room < length + OVERHEAD || m_sent == UINT64_MAX) return 0;
    const uint64_t counter = ++m_sent;
    out[0] = MARK;
    for (int i = 0; i < 8; ++i) out[1 + i] = static_cast<uint8_t>(counter >> (8 * (7 - i)));
    uint8_t nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
    nonceOf(counter, nonce);
    unsigned long long sealed = 0;
    // The header goes in as additional data, so a changed mark or counter fails the tag.
    crypto_aead_chacha20poly1305_ietf_encrypt(out + HEADER, &sealed, text, length, out, HEADER, nullptr, nonce,
                                              m_send.data());
    return HEADER + static_cast<size_t>(sealed);
}

long SealedChannel::open(const uint8_t* frame, size_t length, uint8_t* out, size_t room)
{
    // looksSealed() must come before the subtraction: it ensures length >= OVERHEAD, so the
    // unsigned result cannot wrap.
    if (!m_keyed || !looksSealed(frame, length) || room < length - OVERHEAD) return -1;
    uint64_t counter = 0;
    for (int i = 0; i < 8; ++i) counter = (counter << 8) | frame[1 + i];
    if (counter <= m_received) return -1;
    uint8_t nonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES];
    nonceOf(counter, nonce);
    unsigned long long opened = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out, &opened, nullptr, frame + HEADER, length - HEADER, frame, HEADER,
                                                  nonce, m_receive.data()) != 0)
        return -1;
    // Advanced only once the tag has verified; otherwise a forged frame with a huge counter would
    // shut out the genuine ones after it.
    m_received = counter;
    return static_cast<long>(opened);
}

}}  // namespace Osp::Security
