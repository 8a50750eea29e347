#pragma once
// One sensor sample: a time stamp (key 0) and up to six axis values (keys 1...).

#include "platform/base/Object.h"
#include "platform/base/Result.h"
#include "platform/uix/SensorTypes.h"

namespace Osp { namespace Uix {

class SensorData : public Osp::Base::Object {
public:
    SensorData() = default;
    SensorData(SensorType type, long timestamp, const float* values, int count);

    SensorType GetSensorType() const { return m_type; }
    int GetAxisCount() const { return m_count; }

    // E_INVALID_ARG for a key the sample does not carry; the output is then untouched.
    // The time stamp read as float and an axis read as long are converted (truncated).
    result GetValue(int key, float& value) const;
    result GetValue(int key, long& value) const;

    bool SameValues(const SensorData& other) const;

private:
    SensorType m_type = SENSOR_TYPE_ACCELERATION;
    long m_timestamp = 0;
    float m_values[SENSOR_MAX_AXES] = {};
    int m_count = 0;
};

}}  // namespace Osp::Uix
