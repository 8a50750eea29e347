/*
 * Looks up fixed device facts in the profile by key, with one overload for numbers and one for
 * text. A key known only to the other overload gives E_OBJ_NOT_FOUND, and the value stays as it
 * was.
 */
#include "platform/system/SystemInfo.h"

#include "platform/device/DeviceProfile.h"

namespace Osp { namespace System {

using namespace Osp::Base;

result SystemInfo::GetValue(const String& key, int& value)
{
    const Device::DeviceProfile& p = Device::profile();
    if (key == String("ScreenWidth")) value = p.screenWidth;
    else if (key == String("ScreenHeight")) value = p.screenHeight;
    else if (key == String("ScreenBitsPerPixel")) value = p.bitsPerPixel;
    else return E_OBJ_NOT_FOUND;
    return E_SUCCESS;
}

result SystemInfo::GetValue(const String& key, String& value)
{
    if (key == String("PlatformVersion")) {
        value = String::FromUtf8(Device::profile().platformVersion);
        return E_SUCCESS;
    }
    return E_OBJ_NOT_FOUND;
}

}}  // namespace Osp::System
