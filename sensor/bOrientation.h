#pragma once
// Tilt angles from the acceleration sensor: the angle of each axis above the
// plane of the other two, a screen orientation angle and a pitch, in degrees
// from -90 to 90. Raises "orientation" (data: its sensor) after each sample.

#include "net/bCallback.h"
#include "net/bCaller.h"
#include "sensor/bSensor.h"

class bOrientation : public bCallback, public bCaller {
public:
    bOrientation();

    // Acceleration, newest value only, every 50 ms; manager null: the sensor's own.
    bool init(Osp::Uix::SensorManager* manager);
    void done();

    void onCallback(const Osp::Base::String& name, bCaller* caller, void* data) override;

    float getOrientation() const { return static_cast<float>(m_orientation); }
    // The z angle, negated when the device leans back (y angle below 0).
    float getPitch() const { return static_cast<float>(m_angleY < 0 ? -m_angleZ : m_angleZ); }

    double angleX() const { return m_angleX; }
    double angleY() const { return m_angleY; }
    double angleZ() const { return m_angleZ; }
    bSensor& sensor() { return m_sensor; }

    bSensor m_sensor;
    double m_x = 0, m_y = 0, m_z = 0;
    double m_lenXY = 0, m_lenXZ = 0, m_lenYZ = 0;
    double m_angleX = 0, m_angleY = 0, m_angleZ = 0;
    double m_orientation = 0;

private:
    // 90 or -90 when the length is exactly 0 (the arc tangent would divide by it).
    static double angle(double component, double length);
};
