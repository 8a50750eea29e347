/*
 * Opening only loads the input script, so it always reports success.
 */
#include "platform/device/display/HeadlessDisplay.h"

namespace Osp { namespace Device {

bool HeadlessDisplay::open()
{
    loadScript();
    return true;
}

}}  // namespace Osp::Device
