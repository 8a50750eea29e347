/*
 * Formats an endpoint as address text, a colon and the port.
 */
#include "platform/net/NetEndPoint.h"

namespace Osp { namespace Net {

Base::String NetEndPoint::ToString() const
{
    Base::String s = m_address.ToString();
    s.Append(u':');
    s.Append(m_port);
    return s;
}

}}  // namespace Osp::Net
