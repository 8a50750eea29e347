#pragma once

#include "platform/ui/Orientation.h"

namespace Osp { namespace Ui {

class Control;

// Told when the device is turned, for forms with automatic orientation.
class IOrientationEventListener {
public:
    virtual ~IOrientationEventListener() = default;
    virtual void OnOrientationChanged(const Control& source, OrientationStatus orientationStatus) = 0;
};

}}  // namespace Osp::Ui
