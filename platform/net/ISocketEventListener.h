/*
 * Callback interface through which a socket reports connecting, closing, readiness and accepting
 * to its user; each call passes the socket concerned, so one listener can serve several of them.
 */
#pragma once
// Asynchronous socket notices, delivered on the event thread.

#include "platform/net/SocketTypes.h"

namespace Osp { namespace Net { namespace Sockets {

class Socket;

class ISocketEventListener {
public:
    virtual ~ISocketEventListener() = default;
    virtual void OnSocketConnected(Socket& socket) = 0;
    virtual void OnSocketClosed(Socket& socket, NetSocketClosedReason reason) = 0;
    virtual void OnSocketReadyToReceive(Socket& socket) = 0;
    virtual void OnSocketReadyToSend(Socket& socket) = 0;
    virtual void OnSocketAccept(Socket& socket) = 0;
};

}}}  // namespace Osp::Net::Sockets
