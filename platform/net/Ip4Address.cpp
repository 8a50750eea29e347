/*
 * Converts IPv4 addresses between dotted text, the host-order word kept in the object and network
 * order.
 */
#include "platform/net/Ip4Address.h"

#include <arpa/inet.h>

namespace Osp { namespace Net {

Ip4Address::Ip4Address(const Base::String& dotted)
{
    in_addr a{};
    // If parsing fails, m_addr keeps its initial 0.
    if (::inet_pton(AF_INET, dotted.ToLatin1().c_str(), &a) == 1) m_addr = ntohl(a.s_addr);
}

uint32_t Ip4Address::GetNetworkOrder() const { return htonl(m_addr); }

Base::String Ip4Address::ToString() const
{
    Base::String s;
    s.Format(16, "%u.%u.%u.%u", (m_addr >> 24) & 255u, (m_addr >> 16) & 255u, (m_addr >> 8) & 255u, m_addr & 255u);
    return s;
}

}}  // namespace Osp::Net
