#pragma once
// The answer of a name resolution: the host name and its addresses.

#include <vector>

#include "platform/base/String.h"
#include "platform/net/Ip4Address.h"

namespace Osp { namespace Net {

class IpHostEntry : public Base::Object {
public:
    Base::String hostName;
    std::vector<Ip4Address> addresses;
};

}}  // namespace Osp::Net
