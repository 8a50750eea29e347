#pragma once
// Sensor type numbers and sample keys of the sensor manager.

namespace Osp { namespace Uix {

enum SensorType : int {
    SENSOR_TYPE_ACCELERATION = 0,  // x, y, z
    SENSOR_TYPE_MAGNETIC = 1,      // field x, y, z and its heading, roll, pitch
    SENSOR_TYPE_GYRO = 2,          // rotation rate x, y, z
    SENSOR_TYPE_PROXIMITY = 3,     // one distance
    SENSOR_TYPE_TILT = 4,          // azimuth, pitch, roll; sampled at a fixed pace
};

constexpr int SENSOR_TYPE_COUNT = 5;

// Key 0 of every sample is its time stamp (milliseconds); keys 1... are the axes.
enum SensorDataKey : int {
    SENSOR_DATA_KEY_TIMESTAMP = 0,
    SENSOR_DATA_KEY_FIRST_AXIS = 1,
};

constexpr int SENSOR_MAX_AXES = 6;

}}  // namespace Osp::Uix
