#pragma once
// The network accounts of the device: one per bearer. Only the Wi-Fi bearer
// has an account here.

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/net/NetTypes.h"

namespace Osp { namespace Net {

class NetAccountManager : public Base::Object {
public:
    result Construct();
    // INVALID_HANDLE (and E_OBJ_NOT_FOUND as last result) for a bearer without account.
    NetAccountId GetNetAccountId(NetBearerType bearer) const;

private:
    bool m_constructed = false;
};

}}  // namespace Osp::Net
