#pragma once
// Notices of a network connection, delivered on the event thread.

#include "platform/base/Result.h"

namespace Osp { namespace Net {

class NetConnection;

class INetConnectionEventListener {
public:
    virtual ~INetConnectionEventListener() = default;
    virtual void OnNetConnectionResumed(NetConnection& connection) = 0;
    virtual void OnNetConnectionStarted(NetConnection& connection, result r) = 0;
    virtual void OnNetConnectionStopped(NetConnection& connection, result r) = 0;
    virtual void OnNetConnectionSuspended(NetConnection& connection) = 0;
};

}}  // namespace Osp::Net
