#pragma once
// The window backend's motion source: SDL's first accelerometer, when the
// device has one, feeding its samples to the sensor hub as acceleration.

#include <vector>

union SDL_Event;

namespace Osp { namespace Device {

class SdlAccelerometer {
public:
    ~SdlAccelerometer() { close(); }
    // False (with a note on stderr) when SDL has no accelerometer here.
    bool open();
    void close();
    bool isOpen() const { return m_sensor != nullptr; }
    // Takes a sensor update of our accelerometer; other events are ignored.
    // Returns whether a sample was delivered.
    bool handleEvent(const SDL_Event& e);
    // The instance whose updates count (tests set one without a device).
    void listenTo(int instanceId) { m_instance = instanceId; }

private:
    void* m_sensor = nullptr;  // SDL_Sensor*
    int m_instance = -1;
};

}}  // namespace Osp::Device
