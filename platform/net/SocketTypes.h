#pragma once
// Constants of the socket interface.

namespace Osp { namespace Net { namespace Sockets {

enum NetSocketAddressFamily { NET_SOCKET_AF_IPV4 = 1 };
enum NetSocketType { NET_SOCKET_TYPE_STREAM = 1, NET_SOCKET_TYPE_DATAGRAM = 2 };
enum NetSocketProtocol { NET_SOCKET_PROTOCOL_TCP = 1, NET_SOCKET_PROTOCOL_UDP = 2 };

enum NetSocketIoctlCmd {
    NET_SOCKET_FIONBIO = 1,   // value 1: non-blocking
    NET_SOCKET_FIONREAD = 2,  // readable bytes; for datagrams the size of the next one
};

enum NetSocketOptLevel { NET_SOCKET_SOL_SOCKET = 1, NET_SOCKET_IPPROTO_IP = 2 };
enum NetSocketOptName {
    NET_SOCKET_SO_REUSEADDR = 1,
    NET_SOCKET_SO_BROADCAST = 2,
    // IPPROTO_IP, datagram sockets: ICMP notices about datagrams sent to any
    // end (the peer's port unreachable) come back, see Socket.h.
    NET_SOCKET_IP_RECVERR = 3,
};

// Flags for Socket::AsyncSelectByListener.
enum NetSocketEventType : unsigned long {
    NET_SOCKET_EVENT_READ = 0x1,
    NET_SOCKET_EVENT_WRITE = 0x2,
    NET_SOCKET_EVENT_CLOSE = 0x4,
    NET_SOCKET_EVENT_CONNECT = 0x8,
    NET_SOCKET_EVENT_ACCEPT = 0x10,
};

enum NetSocketClosedReason {
    NET_SOCKET_CLOSED_REASON_NORMAL = 0,
    NET_SOCKET_CLOSED_REASON_BY_REMOTE = 1,
};

}}}  // namespace Osp::Net::Sockets
