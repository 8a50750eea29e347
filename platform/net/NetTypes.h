#pragma once
// Constants of the network-connection interface.

namespace Osp { namespace Net {

enum NetBearerType {
    NET_BEARER_PS = 1,
    NET_BEARER_CSD = 2,
    NET_BEARER_WIFI = 3,
};

typedef int NetAccountId;
const NetAccountId INVALID_HANDLE = -1;

}}  // namespace Osp::Net
