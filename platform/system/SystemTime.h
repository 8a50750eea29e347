#pragma once

#include "platform/base/Result.h"

namespace Osp { namespace System {

class SystemTime {
public:
    // Milliseconds on the device clock (monotonic; manual in tests).
    static result GetTicks(long long& ticks);
};

}}  // namespace Osp::System
