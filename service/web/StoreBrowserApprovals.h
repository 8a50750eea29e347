#pragma once
// Browsers let in as phones are: by the PC's owner, through the same approved
// list (the phones file, a browser known by its token) and the same question
// on the desktop; browsers on this PC are the owner's own.

#include <memory>

#include "service/PhoneApprovals.h"
#include "service/web/BrowserApprovals.h"

namespace zimsvc {

class StoreBrowserApprovals : public BrowserApprovals {
public:
    // Null: every browser is let in, as every phone is without approvals.
    explicit StoreBrowserApprovals(std::shared_ptr<PhoneApprovals> approvals) : m_approvals(std::move(approvals)) {}
    Status admit(const std::string& token, const std::string& name, uint32_t address, bool ask) override;

private:
    std::shared_ptr<PhoneApprovals> m_approvals;
};

}  // namespace zimsvc
