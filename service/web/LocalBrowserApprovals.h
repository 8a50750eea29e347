#pragma once
// Browsers on this PC are its owner's; any other browser waits until it is
// approved here (by token). Nothing is remembered across runs.

#include <mutex>
#include <set>
#include <string>

#include "service/web/BrowserApprovals.h"

namespace zimsvc {

class LocalBrowserApprovals : public BrowserApprovals {
public:
    explicit LocalBrowserApprovals(bool trustLoopback = true) : m_trustLoopback(trustLoopback) {}
    Status admit(const std::string& token, const std::string& name, uint32_t address) override;
    // From any thread (a test stands in for the owner).
    void approve(const std::string& token);
    std::set<std::string> asked() const;

private:
    mutable std::mutex m_mutex;
    bool m_trustLoopback;
    std::set<std::string> m_approved;
    std::set<std::string> m_asked;
};

}  // namespace zimsvc
