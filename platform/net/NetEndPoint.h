/*
 * Pairs an IPv4 address with a port as a plain value; the port is stored as given, and Bind and
 * SendTo in Socket check its range before using it.
 */
#pragma once
// An IPv4 address and a port.

#include "platform/net/Ip4Address.h"

namespace Osp { namespace Net {

class NetEndPoint : public Base::Object {
public:
    NetEndPoint() = default;
    NetEndPoint(const Ip4Address& address, int port) : m_address(address), m_port(port) {}

    const Ip4Address& GetAddress() const { return m_address; }
    int GetPort() const { return m_port; }
    void Set(const Ip4Address& address, int port)
    {
        m_address = address;
        m_port = port;
    }
    Base::String ToString() const;  // "a.b.c.d:port"

private:
    Ip4Address m_address;
    int m_port = 0;
};

}}  // namespace Osp::Net
