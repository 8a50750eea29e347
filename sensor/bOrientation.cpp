/*
 * Turns acceleration samples into tilt angles. The constructor makes this object the listener of
 * its own m_sensor and init starts that sensor; onCallback then reads the three axes, works out
 * lengths before angles, and raises an event of its own.
 */
#include "sensor/bOrientation.h"

#include "platform/base/Math.h"

using Osp::Base::Utility::Math;

bOrientation::bOrientation() { m_sensor.setCallback(this); }

bool bOrientation::init(Osp::Uix::SensorManager* manager)
{
    return m_sensor.init(Osp::Uix::SENSOR_TYPE_ACCELERATION, 0, 50, manager);
}

void bOrientation::done() { m_sensor.done(false); }

// Equal component and length give 45 degrees. With length 0 a component of 0 gives -90, since only
// a positive one gives 90.
double bOrientation::angle(double component, double length)
{
    if (length == 0) return component > 0 ? 90.0 : -90.0;
    return Math::ArcTan(component / length) / Math::GetPi() * 180.0;
}

void bOrientation::onCallback(const Osp::Base::String&, bCaller*, void*)
{
    m_x = m_sensor.getValue(0);
    m_y = m_sensor.getValue(1);
    m_z = m_sensor.getValue(2);

    m_lenYZ = Math::Sqrt(m_y * m_y + m_z * m_z);
    m_lenXZ = Math::Sqrt(m_x * m_x + m_z * m_z);
    m_lenXY = Math::Sqrt(m_x * m_x + m_y * m_y);

    m_angleX = angle(m_x, m_lenYZ);
    m_angleY = angle(m_y, m_lenXZ);
    m_angleZ = angle(m_z, m_lenXY);
    // Same rule with x over y: the arc tangent cannot tell the two opposite screen
    // directions apart, by design.
    m_orientation = angle(m_x, m_y);

    callback(u"orientation", &m_sensor);
}
