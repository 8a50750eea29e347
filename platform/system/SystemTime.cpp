#include "platform/system/SystemTime.h"

#include "platform/device/Clock.h"

namespace Osp { namespace System {

result SystemTime::GetTicks(long long& ticks)
{
    ticks = Device::clock().nowMs();
    return Osp::Base::E_SUCCESS;
}

}}  // namespace Osp::System
