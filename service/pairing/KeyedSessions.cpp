/*
 * Keeps two channels per host, one pending and one live, and moves a host from the first to the
 * second. handshake() derives session keys, stores them as pending and returns the confirmation
 * line; open() tries a frame on the live channel, then on the pending one, and sets `promoted`
 * when the pending one opened it. The caller then calls bind(), which makes pending live under the
 * session's opening time. live() and livePhone() answer only for that same opening time.
 */
#include "service/pairing/KeyedSessions.h"

#include <vector>

using Osp::Security::Key;
using Osp::Security::KeyPair;
using Osp::Security::PairingKeys;
using Osp::Security::SealedChannel;
using Osp::Security::SessionKeys;

namespace zimsvc {

std::string KeyedSessions::keyLine(const std::string& name) const
{
    return usable() ? "pair;" + name + ";" + m_identity->publicText() + ";" : std::string();
}

std::string KeyedSessions::handshake(uint32_t host, const std::string& name, const Key& phone,
                                     const Key& phoneEphemeral, long long nowMs)
{
    if (!usable()) return std::string();
    auto it = m_peers.find(host);
    // Both phone keys must match; if either differs, a new handshake replaces the pending one.
    if (it != m_peers.end() && it->second.pending.keyed() && it->second.phoneEphemeral == phoneEphemeral &&
        it->second.pendingPhone == phone)
        return it->second.confirmLine;  // a retry (or a replay): the same answer, nothing new
    const KeyPair ephemeral = PairingKeys::newKeyPair();
    SessionKeys keys;
    // Derived before m_peers is touched, so a failure leaves the host's earlier handshake and live
    // channel as they were.
    if (!SessionKeys::forService(m_identity->keys(), ephemeral, phone, phoneEphemeral, keys)) return std::string();
    if (it == m_peers.end()) {
        dropOldestPending();
        it = m_peers.emplace(host, Peer{}).first;
    }
    Peer& p = it->second;
    // Only the pending half is overwritten; a live channel keeps working until bind().
    p.phoneEphemeral = phoneEphemeral;
    p.pendingPhone = phone;
    p.pending = SealedChannel(keys);
    p.pendingSince = nowMs;
    p.confirmLine = "pair;" + name + ";" + m_identity->publicText() + ";" + PairingKeys::keyText(ephemeral.publicKey) +
                    ";" + PairingKeys::bytesText(keys.confirm.data(), keys.confirm.size()) + ";";
    return p.confirmLine;
}

// Acts only at the limit: with 31 pending nothing goes, with 32 the one with the smallest
// pendingSince does, leaving room for the new host.
void KeyedSessions::dropOldestPending()
{
    size_t pending = 0;
    auto oldest = m_peers.end();
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (!it->second.pending.keyed()) continue;
        ++pending;
        if (oldest == m_peers.end() || it->second.pendingSince < oldest->second.pendingSince) oldest = it;
    }
    if (pending < MAX_PENDING || oldest == m_peers.end()) return;
    // liveOpenedMs is -1 until the first bind(), so a negative value means the entry holds only a
    // handshake. A host bound before keeps its live channel.
    if (oldest->second.liveOpenedMs < 0) m_peers.erase(oldest);
    else oldest->second.pending.reset();
}

bool KeyedSessions::open(uint32_t host, long long openedMs, const uint8_t* frame, size_t length, std::string& text,
                         bool& promoted)
{
    promoted = false;
    auto it = m_peers.find(host);
    if (it == m_peers.end() || !SealedChannel::looksSealed(frame, length)) return false;
    Peer& p = it->second;
    std::vector<uint8_t> plain(length);
    long n = -1;
    if (p.live.keyed() && p.liveOpenedMs == openedMs) n = p.live.open(frame, length, plain.data(), plain.size());
    // Zero is success with an empty text; only a negative n falls through to the pending channel.
    if (n < 0 && p.pending.keyed()) {
        n = p.pending.open(frame, length, plain.data(), plain.size());
        promoted = n >= 0;
    }
    if (n < 0) return false;
    text.assign(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(n));
    return true;
}

void KeyedSessions::prune(const std::function<bool(uint32_t host, long long openedMs)>& alive)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        const Peer& p = it->second;
        if (!p.pending.keyed() && !(p.live.keyed() && alive(it->first, p.liveOpenedMs))) it = m_peers.erase(it);
        else ++it;
    }
}

void KeyedSessions::bind(uint32_t host, long long openedMs)
{
    auto it = m_peers.find(host);
    if (it == m_peers.end()) return;
    Peer& p = it->second;
    // Expects open() to have just set `promoted`. The copy must come before the reset below.
    p.live = p.pending;
    p.livePhone = p.pendingPhone;
    p.liveOpenedMs = openedMs;
    p.pending.reset();
    p.confirmLine.clear();
}

// The pointer leads into the map entry: adding other hosts keeps it valid, but forget(), clear()
// or a prune() that erases this host ends it.
SealedChannel* KeyedSessions::live(uint32_t host, long long openedMs)
{
    auto it = m_peers.find(host);
    if (it == m_peers.end() || !it->second.live.keyed() || it->second.liveOpenedMs != openedMs) return nullptr;
    return &it->second.live;
}

const Key* KeyedSessions::livePhone(uint32_t host, long long openedMs) const
{
    auto it = m_peers.find(host);
    if (it == m_peers.end() || !it->second.live.keyed() || it->second.liveOpenedMs != openedMs) return nullptr;
    return &it->second.livePhone;
}

}  // namespace zimsvc
