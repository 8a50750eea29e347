#pragma once

#include "platform/base/Result.h"
#include "platform/uix/SensorData.h"
#include "platform/uix/SensorTypes.h"

namespace Osp { namespace Uix {

// Receives the samples of the sensor types it was registered for, on the event thread.
class ISensorEventListener {
public:
    virtual ~ISensorEventListener() = default;
    virtual void OnDataReceived(SensorType sensorType, SensorData& sensorData, result r) = 0;
};

}}  // namespace Osp::Uix
