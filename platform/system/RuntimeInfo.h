#pragma once

#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace System {

// Facts that change while running: "AvailableExternalStorage",
// "AvailableInternalStorage", "AvailableMemory" (bytes) and "BatteryLevel"
// (a BatteryLevel value). The int form clamps byte counts to INT_MAX.
class RuntimeInfo {
public:
    static result GetValue(const Osp::Base::String& key, long long& value);
    static result GetValue(const Osp::Base::String& key, int& value);
};

}}  // namespace Osp::System
