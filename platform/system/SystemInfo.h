#pragma once

#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace System {

// Fixed facts about the device, from the device profile: "ScreenWidth",
// "ScreenHeight", "ScreenBitsPerPixel" (int) and "PlatformVersion" (string).
class SystemInfo {
public:
    static result GetValue(const Osp::Base::String& key, int& value);
    static result GetValue(const Osp::Base::String& key, Osp::Base::String& value);
};

}}  // namespace Osp::System
