#pragma once
// Registers listeners for sensor types. Samples come from the device's sensor
// source (SensorHub): a replayed script, or samples a test injects.

#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/uix/ISensorEventListener.h"
#include "platform/uix/SensorTypes.h"

namespace Osp { namespace Uix {

class SensorManager : public Osp::Base::Object {
public:
    SensorManager() = default;
    ~SensorManager() override;
    SensorManager(const SensorManager&) = delete;
    SensorManager& operator=(const SensorManager&) = delete;

    // E_SYSTEM when the device has no sensor service; E_INVALID_STATE when called twice.
    result Construct();

    bool IsAvailable(SensorType type) const;
    // Shortest and longest sampling interval in milliseconds; E_UNSUPPORTED_OPERATION
    // for a type the device does not have, E_INVALID_STATE before Construct.
    result GetMinInterval(SensorType type, long& interval) const;
    result GetMaxInterval(SensorType type, long& interval) const;

    // dataChanged: deliver only samples that differ from the last one delivered to this
    // listener; otherwise the newest sample is delivered every interval. Registering a
    // listener again for the same type replaces its interval and mode.
    result AddSensorListener(ISensorEventListener& listener, SensorType type, long interval, bool dataChanged);
    // E_OBJ_NOT_FOUND when the listener was not registered (for the type).
    result RemoveSensorListener(ISensorEventListener& listener, SensorType type);
    result RemoveSensorListener(ISensorEventListener& listener);

    // Called by the sensor source; not for applications.
    std::vector<int> RegistrationsFor(SensorType type) const;
    void Deliver(int registrationId, const SensorData& sample);

private:
    struct Registration {
        int id;
        ISensorEventListener* listener;
        SensorType type;
        long interval;
        bool dataChanged;
        bool hasLast;
        SensorData last;
        int timerId;
    };

    Registration* find(int id);
    void drop(std::vector<Registration>::iterator it);
    void armTimer(Registration& reg);

    std::vector<Registration> m_regs;
    bool m_constructed = false;
};

}}  // namespace Osp::Uix
