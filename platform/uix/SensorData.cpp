/*
 * Holds one sensor reading and answers queries by key, as float or as long. The constructor copies
 * the axis values, so the caller's array need not outlive it, and the axis count it stores bounds
 * later reads and comparisons.
 */
#include "platform/uix/SensorData.h"

#include <cmath>

namespace Osp { namespace Uix {

using namespace Osp::Base;

SensorData::SensorData(SensorType type, long timestamp, const float* values, int count)
    : m_type(type), m_timestamp(timestamp)
{
    // A null array gives a sample without axes, and surplus values are dropped to stay inside
    // m_values.
    if (!values || count < 0) count = 0;
    if (count > SENSOR_MAX_AXES) count = SENSOR_MAX_AXES;
    for (int i = 0; i < count; ++i) m_values[i] = values[i];
    m_count = count;
}

result SensorData::GetValue(int key, float& value) const
{
    if (key == SENSOR_DATA_KEY_TIMESTAMP) {
        value = static_cast<float>(m_timestamp);
        return E_SUCCESS;
    }
    // Keys below the first axis give a negative index and are refused along with those past the
    // count.
    int axis = key - SENSOR_DATA_KEY_FIRST_AXIS;
    if (axis < 0 || axis >= m_count) return E_INVALID_ARG;
    value = m_values[axis];
    return E_SUCCESS;
}

result SensorData::GetValue(int key, long& value) const
{
    // Read directly because a float holds whole numbers exactly only up to 16777216, so a larger
    // stamp could be rounded.
    if (key == SENSOR_DATA_KEY_TIMESTAMP) {
        value = m_timestamp;
        return E_SUCCESS;
    }
    float f = 0;
    result r = GetValue(key, f);
    if (IsFailed(r)) return r;
    // Values a long cannot hold are not a number of this kind.
    if (!std::isfinite(f) || std::fabs(f) >= 9.2e18f) return E_INVALID_ARG;
    value = static_cast<long>(f);
    return E_SUCCESS;
}

// Ignores the time stamp, so equal readings taken at different times match. A NaN axis makes even
// identical samples differ.
bool SensorData::SameValues(const SensorData& other) const
{
    if (m_type != other.m_type || m_count != other.m_count) return false;
    for (int i = 0; i < m_count; ++i)
        if (m_values[i] != other.m_values[i]) return false;
    return true;
}

}}  // namespace Osp::Uix
