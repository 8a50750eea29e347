#pragma once
// The device's sensor source, one per process. It knows which sensor types the
// device has and their interval ranges, keeps the newest sample of each type and
// hands every sample to the listeners registered with any sensor manager.
// Samples come from the script named by the device profile (sensorScriptPath:
// lines "ms type v1 v2 ...", replayed on the device clock from the first
// Construct) or from tests through inject().

#include <vector>

#include "platform/uix/SensorData.h"
#include "platform/uix/SensorTypes.h"

namespace Osp { namespace Uix {

class SensorManager;

class SensorHub {
public:
    static SensorHub& instance();

    // Tests: every type available with the default range, no samples, no managers'
    // listeners touched, the script forgotten (replayed again on the next Construct).
    void reset();

    void setAvailable(SensorType type, bool available);
    bool isAvailable(SensorType type) const;
    // -1 for a bound the device does not report.
    void setIntervalRange(SensorType type, long minMs, long maxMs);
    long minInterval(SensorType type) const;
    long maxInterval(SensorType type) const;
    // Makes SensorManager::Construct fail (a device without sensor service).
    void setConstructFails(bool fails) { m_constructFails = fails; }
    bool constructFails() const { return m_constructFails; }

    // Delivers a sample now, time-stamped with the device clock. Returns false for a
    // type outside the device's types or one it does not have.
    bool inject(SensorType type, const std::vector<float>& values);
    bool newest(SensorType type, SensorData& out) const;

    // Lines accepted by the script parser: "ms type v1 [v2 ...]"; '#' starts a comment.
    struct ScriptSample {
        long long ms;
        SensorType type;
        std::vector<float> values;
    };
    static std::vector<ScriptSample> parseScript(const char* text);

    // Sensor managers announce themselves here.
    void attach(SensorManager* manager);
    void detach(SensorManager* manager);

private:
    SensorHub();
    void startScript();
    bool alive(const SensorManager* manager) const;
    void deliver(const SensorData& sample);

    struct TypeInfo {
        bool available;
        long minMs;
        long maxMs;
        bool hasSample;
        SensorData sample;
    };

    TypeInfo m_types[SENSOR_TYPE_COUNT];
    std::vector<SensorManager*> m_managers;
    bool m_constructFails = false;
    bool m_scriptStarted = false;
    unsigned m_generation = 0;  // script timers of an earlier reset stay silent
};

}}  // namespace Osp::Uix
