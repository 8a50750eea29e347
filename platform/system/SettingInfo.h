#pragma once

#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace System {

// User settings of the device: "GPSEnabled" (false here: no receiver).
class SettingInfo {
public:
    static result GetValue(const Osp::Base::String& key, bool& value);
};

}}  // namespace Osp::System
