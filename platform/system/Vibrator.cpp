/*
 * Checks vibration requests against the flag set by Construct and the argument limits, then logs
 * them to stderr; no timer runs, so Stop has nothing to cancel.
 */
#include "platform/system/Vibrator.h"

#include <cstdio>

namespace Osp { namespace System {

using namespace Osp::Base;

result Vibrator::Construct()
{
    m_constructed = true;
    return E_SUCCESS;
}

result Vibrator::Start(long ms, int level)
{
    if (!m_constructed) return E_INVALID_STATE;
    if (ms <= 0 || level < MIN_LEVEL || level > MAX_LEVEL) return E_INVALID_ARG;
    std::fprintf(stderr, "vibrate: %ld ms level %d\n", ms, level);
    return E_SUCCESS;
}

result Vibrator::Stop() { return m_constructed ? E_SUCCESS : E_INVALID_STATE; }

}}  // namespace Osp::System
