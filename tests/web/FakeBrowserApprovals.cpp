/*
 * Answers admission from two sets of tokens under one lock: approve() fills the first, and admit()
 * looks there and notes a waiting token in the second when told to ask.
 */
#include "tests/web/FakeBrowserApprovals.h"

#include "service/web/WebRules.h"

namespace zimtest {

zimsvc::BrowserApprovals::Status FakeBrowserApprovals::admit(const std::string& token, const std::string&, uint32_t,
                                                             bool ask)
{
    // An unusable token is refused before anything is recorded, so asked() does not list it.
    if (!zimsvc::WebRules::usableToken(token)) return Status::DENIED;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_approved.count(token)) return Status::ADMITTED;
    if (ask) m_asked.insert(token);
    return Status::WAITING;
}

void FakeBrowserApprovals::approve(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_approved.insert(token);
}

std::set<std::string> FakeBrowserApprovals::asked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
}

}  // namespace zimtest
