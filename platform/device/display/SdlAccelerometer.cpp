/*
 * Opens the first accelerometer SDL can open and passes its readings to the sensor hub. A
 * successful open holds one reference on SDL's sensor subsystem until close, and updates are
 * matched by instance id rather than by device index.
 */
#include "platform/device/display/SdlAccelerometer.h"

#include <SDL.h>

#include <cstdio>

#include "platform/uix/internal/SensorHub.h"

namespace Osp { namespace Device {

bool SdlAccelerometer::open()
{
    if (m_sensor) return true;
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "sensors: cannot start SDL sensors: %s\n", SDL_GetError());
        return false;
    }
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        // A matching device that fails to open does not end the search; the next one is tried.
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
        if (SDL_Sensor* s = SDL_SensorOpen(i)) {
            m_sensor = s;
            m_instance = SDL_SensorGetInstanceID(s);
            return true;
        }
    }
    std::fprintf(stderr, "sensors: this device has no accelerometer\n");
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
    return false;
}

void SdlAccelerometer::close()
{
    // A failed open has already given its subsystem reference back, so quitting again here would
    // unbalance SDL's count.
    if (!m_sensor) return;
    SDL_SensorClose(static_cast<SDL_Sensor*>(m_sensor));
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
    m_sensor = nullptr;
    m_instance = -1;
}

bool SdlAccelerometer::handleEvent(const SDL_Event& e)
{
    if (e.type != SDL_SENSORUPDATE || m_instance < 0 || e.sensor.which != m_instance) return false;
    // SDL gives m/s² along the device's x, y and z; the angles only use ratios.
    const std::vector<float> values{e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]};
    return Uix::SensorHub::instance().inject(Uix::SENSOR_TYPE_ACCELERATION, values);
}

}}  // namespace Osp::Device
