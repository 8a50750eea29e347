#pragma once

#include "platform/base/Object.h"
#include "platform/base/Result.h"

namespace Osp { namespace System {

// The device has no motor here: a vibration is logged to stderr.
class Vibrator : public Osp::Base::Object {
public:
    static constexpr int MIN_LEVEL = 0;
    static constexpr int MAX_LEVEL = 100;

    result Construct();
    // E_INVALID_ARG for ms <= 0 or a level outside 0..100; E_INVALID_STATE before Construct.
    result Start(long ms, int level);
    result Stop();

private:
    bool m_constructed = false;
};

}}  // namespace Osp::System
