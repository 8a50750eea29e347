#pragma once
// The end of a name resolution. The listener owns the entry it is given
// (null when the resolution failed).

#include "platform/base/Result.h"
#include "platform/net/IpHostEntry.h"

namespace Osp { namespace Net {

class IDnsEventListener {
public:
    virtual ~IDnsEventListener() = default;
    virtual void OnDnsResolutionCompletedN(IpHostEntry* entry, result r) = 0;
};

}}  // namespace Osp::Net
