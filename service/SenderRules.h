#pragma once
// Who may talk to the service: loopback, private (10/8, 172.16/12, 192.168/16)
// and link-local (169.254/16) addresses, plus the ranges given with --allow.

#include <cstdint>
#include <string>
#include <vector>

namespace zimsvc {

struct AddressRange {
    uint32_t base = 0;  // host byte order, already masked
    uint32_t mask = 0;
    bool contains(uint32_t address) const { return (address & mask) == base; }
};

// "A.B.C.D/N" or a single "A.B.C.D"; false for anything else.
bool parseRange(const std::string& text, AddressRange& range);
// Wider than the widest private network (10.0.0.0/8): phones from far beyond
// the LAN, the whole Internet for 0.0.0.0/0, would be let in.
bool widerThanPrivate(const AddressRange& range);

class SenderRules {
public:
    void allow(const AddressRange& range) { m_extra.push_back(range); }
    bool allows(uint32_t address) const;

private:
    std::vector<AddressRange> m_extra;
};

}  // namespace zimsvc
