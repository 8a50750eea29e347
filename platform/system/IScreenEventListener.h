#pragma once

namespace Osp { namespace System {

// Told when the device screen goes on or off.
class IScreenEventListener {
public:
    virtual ~IScreenEventListener() = default;
    virtual void OnScreenOn() = 0;
    virtual void OnScreenOff() = 0;
};

}}  // namespace Osp::System
