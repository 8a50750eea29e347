#pragma once

namespace Osp { namespace System {

// The platform's battery levels, fullest first.
enum BatteryLevel {
    BATTERY_FULL = 0,
    BATTERY_HIGH = 1,
    BATTERY_LOW = 2,
    BATTERY_CRITICAL = 3,
    BATTERY_EMPTY = 4,
};

}}  // namespace Osp::System
