/*
 * Answers for a browser by asking the shared approval store, with the token as the client's id. A
 * malformed token is refused before anything else, even when no store is set.
 */
#include "service/web/StoreBrowserApprovals.h"

#include "service/web/WebRules.h"

namespace zimsvc {

BrowserApprovals::Status StoreBrowserApprovals::admit(const std::string& token, const std::string& name,
                                                      uint32_t address, bool ask)
{
    if (!WebRules::usableToken(token)) return Status::DENIED;
    if (!m_approvals) return Status::ADMITTED;
    Client client;
    client.kind = ApprovalStore::KIND_BROWSER;
    client.id = token;
    client.name = name;
    client.address = address;
    if (m_approvals->admitted(client)) return Status::ADMITTED;
    // An unapproved browser without `ask` stops here, before the store's admit() is reached.
    if (!ask) return Status::WAITING;
    switch (m_approvals->admit(client)) {
    case Admission::ADMITTED: return Status::ADMITTED;
    case Admission::WAITING: return Status::WAITING;
    default: return Status::DENIED;
    }
}

}  // namespace zimsvc
