#pragma once
// Approvals for tests: the test stands in for the PC's owner, and a browser on
// loopback must be approved too (the real approvals let this PC's own in).

#include <mutex>
#include <set>
#include <string>

#include "service/web/BrowserApprovals.h"

namespace zimtest {

class FakeBrowserApprovals : public zimsvc::BrowserApprovals {
public:
    Status admit(const std::string& token, const std::string& name, uint32_t address, bool ask) override;
    // From any thread.
    void approve(const std::string& token);
    std::set<std::string> asked() const;  // tokens the owner was asked about

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_approved;
    std::set<std::string> m_asked;
};

}  // namespace zimtest
