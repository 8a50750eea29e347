/*
 * Keeps the map of sessions by host within its capacity and pairs each session with the port
 * opened for it. open relies on canOpen having found a place, and both erase and clear hand ports
 * back through release, so the SessionPorts object must outlive the table.
 */
#include "service/SessionTable.h"

namespace zimsvc {

std::map<uint32_t, Session>::const_iterator SessionTable::stalest(long long nowMs) const
{
    auto found = m_sessions.end();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (it->second.live(nowMs, LIVE_MS)) continue;
        if (found == m_sessions.end() || it->second.heardMs < found->second.heardMs) found = it;
    }
    return found;
}

// A host already in the map needs no new place, so it passes even when the table is full.
bool SessionTable::canOpen(uint32_t host, long long nowMs) const
{
    return m_sessions.count(host) || m_sessions.size() < m_capacity || stalest(nowMs) != m_sessions.end();
}

Session* SessionTable::open(const Peer& from, uint32_t local, long long nowMs)
{
    if (!canOpen(from.address, nowMs)) return nullptr;
    if (Session* known = find(from.address)) {
        // A second open (the phone searched again, or someone sent it in the
        // phone's name): an active session stays where its phone speaks from.
        if (known->active(nowMs)) return known;
        // Its port stays too: the phone is told the same one.
        known->discoveryPort = from.port;
        known->commandPort = m_commandPort;
        known->portKnown = false;
        known->local = local;
        known->openedMs = known->heardMs = nowMs;
        return known;
    }
    // stalest cannot be end() here: canOpen passed with the same nowMs, the host is new and the
    // table is full.
    if (m_sessions.size() >= m_capacity) erase(stalest(nowMs)->first);
    Session s;
    s.host = from.address;
    s.discoveryPort = from.port;
    s.commandPort = m_commandPort;
    s.sessionPort = m_ports ? m_ports->open() : 0;
    if (s.sessionPort == 0) s.sessionPort = m_commandPort;
    s.local = local;
    s.openedMs = nowMs;
    s.heardMs = nowMs;
    // Map entries do not move, so the pointer stays valid until this host is erased.
    Session& placed = m_sessions[from.address] = s;
    return &placed;
}

void SessionTable::release(const Session& s)
{
    // A session that fell back to the shared command port has nothing of its own to close.
    if (m_ports && s.sessionPort != m_commandPort) m_ports->close(s.sessionPort);
}

void SessionTable::erase(uint32_t host)
{
    auto it = m_sessions.find(host);
    if (it == m_sessions.end()) return;
    release(it->second);
    m_sessions.erase(it);
}

void SessionTable::clear()
{
    for (const auto& entry : m_sessions) release(entry.second);
    m_sessions.clear();
}

Session* SessionTable::find(uint32_t host)
{
    auto it = m_sessions.find(host);
    return it == m_sessions.end() ? nullptr : &it->second;
}

const Session* SessionTable::find(uint32_t host) const
{
    auto it = m_sessions.find(host);
    return it == m_sessions.end() ? nullptr : &it->second;
}

}  // namespace zimsvc
