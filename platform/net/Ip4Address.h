#pragma once
// An IPv4 address. Text that is not a dotted address parses to 0.0.0.0, so a
// bad address from the network or a caller is a value, never an error path.

#include <cstdint>

#include "platform/base/String.h"

namespace Osp { namespace Net {

class Ip4Address : public Base::Object {
public:
    Ip4Address() = default;
    explicit Ip4Address(const Base::String& dotted);
    // Host byte order: the most significant byte is the first dotted number.
    explicit Ip4Address(uint32_t hostOrder) : m_addr(hostOrder) {}

    uint32_t GetAddress() const { return m_addr; }  // host byte order
    uint32_t GetNetworkOrder() const;
    Base::String ToString() const;
    bool IsBroadcast() const { return m_addr == 0xFFFFFFFFu; }
    bool IsAny() const { return m_addr == 0; }
    bool IsLoopback() const { return (m_addr >> 24) == 127; }

    bool operator==(const Ip4Address& o) const { return m_addr == o.m_addr; }
    bool operator!=(const Ip4Address& o) const { return m_addr != o.m_addr; }

private:
    uint32_t m_addr = 0;
};

}}  // namespace Osp::Net
