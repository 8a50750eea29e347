/*
 * Keeps approved and asked tokens in two in-memory sets under one mutex, so approve() and asked()
 * may run on other threads than admit().
 */
#include "service/web/LocalBrowserApprovals.h"

#include "service/web/WebRules.h"

namespace zimsvc {

BrowserApprovals::Status LocalBrowserApprovals::admit(const std::string& token, const std::string&, uint32_t address)
{
    if (!WebRules::usableToken(token)) return Status::DENIED;
    std::lock_guard<std::mutex> lock(m_mutex);
    if ((m_trustLoopback && (address >> 24) == 127) || m_approved.count(token)) return Status::ADMITTED;
    // A repeated token takes no extra room; once 256 are noted, new ones still wait but are not
    // listed.
    if (m_asked.size() < 256) m_asked.insert(token);
    return Status::WAITING;
}

void LocalBrowserApprovals::approve(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_approved.insert(token);
}

std::set<std::string> LocalBrowserApprovals::asked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
}

}  // namespace zimsvc
