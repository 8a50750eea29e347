/*
 * Holds one process-wide profile, built with its defaults on first use.
 */
#include "platform/device/DeviceProfile.h"

namespace Osp { namespace Device {

DeviceProfile& profile()
{
    static DeviceProfile p;
    return p;
}

}}  // namespace Osp::Device
