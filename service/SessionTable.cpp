/*
 * Keeps at most m_capacity sessions in a map by host address. open asks canOpen first, which may
 * ask stalest whether a silent session could give up its place, and open then evicts that one.
 * Nothing expires by itself: a silent session stays until its place is needed or it is erased.
 */
#include "service/SessionTable.h"

namespace zimsvc {

std::map<uint32_t, Session>::const_iterator SessionTable::stalest(long long nowMs) const
{
    auto found = m_sessions.end();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (nowMs - it->second.heardMs < LIVE_MS) continue;
        if (found == m_sessions.end() || it->second.heardMs < found->second.heardMs) found = it;
    }
    return found;
}

bool SessionTable::canOpen(uint32_t host, long long nowMs) const
{
    return m_sessions.count(host) || m_sessions.size() < m_capacity || stalest(nowMs) != m_sessions.end();
}

Session* SessionTable::open(const Peer& from, uint32_t local, uint16_t commandPort, long long nowMs)
{
    if (!canOpen(from.address, nowMs)) return nullptr;
    // canOpen has passed, so with a full table and a new host stalest cannot give end() here,
    // which erase must not get.
    if (!m_sessions.count(from.address) && m_sessions.size() >= m_capacity) m_sessions.erase(stalest(nowMs));
    Session s;
    s.host = from.address;
    s.discoveryPort = from.port;
    s.commandPort = commandPort;
    s.local = local;
    s.openedMs = nowMs;
    s.heardMs = nowMs;
    Session& placed = m_sessions[from.address] = s;
    return &placed;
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
