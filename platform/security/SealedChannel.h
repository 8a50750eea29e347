#pragma once
// One session's datagrams, sealed: each is encrypted and authenticated with
// ChaCha20-Poly1305 (IETF) under the direction's session key, its nonce the
// sender's counter, which only grows. A frame is
//   0x01 | counter (8 bytes, big-endian) | ciphertext | tag (16 bytes)
// where the ciphertext is the message text without its 0x00 terminator:
// 24 bytes more than the plain datagram. A text datagram never starts with
// 0x01, so a sealed frame is told from a plain one by its first byte.
// A frame whose counter is not above the last one accepted (a replay, or one
// overtaken) is dropped; a lost one costs nothing.

#include <cstddef>
#include <cstdint>

#include "platform/security/SessionKeys.h"

namespace Osp { namespace Security {

class SealedChannel {
public:
    static constexpr uint8_t MARK = 0x01;
    static constexpr size_t HEADER = 1 + 8;
    static constexpr size_t TAG = 16;
    static constexpr size_t OVERHEAD = HEADER + TAG;

    SealedChannel() = default;
    explicit SealedChannel(const SessionKeys& keys);
    ~SealedChannel();
    SealedChannel(const SealedChannel&) = default;
    SealedChannel& operator=(const SealedChannel&) = default;

    bool keyed() const { return m_keyed; }
    void reset();  // unkeyed again, the keys wiped

    // Seals `length` bytes into `out` (room for length + OVERHEAD): the frame's
    // length, or 0 when unkeyed or out of room.
    size_t seal(const uint8_t* text, size_t length, uint8_t* out, size_t room);
    // Opens a frame into `out` (room for its length - OVERHEAD): the text's
    // length, or -1 when it is no frame of this session (forged, damaged,
    // replayed or overtaken). Nothing is changed by a frame that fails.
    long open(const uint8_t* frame, size_t length, uint8_t* out, size_t room);
    static bool looksSealed(const uint8_t* bytes, size_t length) { return length >= OVERHEAD && bytes[0] == MARK; }

    uint64_t sentCount() const { return m_sent; }
    uint64_t acceptedCount() const { return m_received; }

private:
    Key m_send{};
    Key m_receive{};
    uint64_t m_sent = 0;      // counter of the last frame sealed
    uint64_t m_received = 0;  // counter of the last frame accepted
    bool m_keyed = false;
};

}}  // namespace Osp::Security
