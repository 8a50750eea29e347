/*
 * Answers the one known key with a constant; other keys leave the value untouched.
 */
#include "platform/system/SettingInfo.h"

namespace Osp { namespace System {

using namespace Osp::Base;

result SettingInfo::GetValue(const String& key, bool& value)
{
    if (key == String("GPSEnabled")) {
        value = false;
        return E_SUCCESS;
    }
    return E_OBJ_NOT_FOUND;
}

}}  // namespace Osp::System
