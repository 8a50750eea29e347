#pragma once

#include "platform/base/Result.h"
#include "platform/system/IScreenEventListener.h"

namespace Osp { namespace System {

class PowerManager {
public:
    // Keeps the screen on (dimmed when dimming is true) or lets it go off again.
    static result KeepScreenOnState(bool keepOn, bool dimming = true);
    static bool IsScreenKeptOn();
    // One listener at a time; null-free by reference, replaced by the next call.
    static void SetScreenEventListener(IScreenEventListener& listener);
    static void ClearScreenEventListener();

    // Platform side: the screen went on or off.
    static void NotifyScreen(bool on);
};

}}  // namespace Osp::System
