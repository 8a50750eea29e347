#pragma once
// One platform sensor: registers for a sensor type, keeps the newest value of
// each axis (with room for a short history) and raises "sensor" after every sample.

#include <vector>

#include "net/bCaller.h"
#include "platform/uix/ISensorEventListener.h"
#include "platform/uix/SensorManager.h"

class bSensor : public Osp::Uix::ISensorEventListener, public bCaller {
public:
    bSensor();
    void OnDataReceived(Osp::Uix::SensorType type, Osp::Uix::SensorData& data, result r) override;
    ~bSensor() override;

    // Starts receiving samples of the type; depth older values are kept per axis.
    // manager null: the sensor makes (and later releases) its own. Returns whether
    // the sensor is active.
    virtual bool init(Osp::Uix::SensorType type, int depth, int interval, Osp::Uix::SensorManager* manager);
    // Stops receiving and frees the history; full also gives up the manager.
    virtual void done(bool full);

    // Moves every axis's values one slot older; slot 0 keeps the newest.
    void storeHistory();
    // The value of an axis in a slot (0 newest); an axis outside the sensor's axes
    // reads axis 0. 0 without history or for a slot beyond the depth.
    float getValue(int axis, int slot = 0) const;

    bool active() const { return m_active; }
    int count() const { return m_count; }
    int depth() const { return m_depth; }
    Osp::Uix::SensorType type() const { return static_cast<Osp::Uix::SensorType>(m_type); }
    unsigned timestamp() const { return m_timestamp; }

    // Axes a sensor type has.
    static int axesOf(Osp::Uix::SensorType type);

    Osp::Uix::SensorManager* m_manager = nullptr;
    bool m_ownsManager = false;
    unsigned char m_type = 0;
    bool m_active = false;
    unsigned m_timestamp = 0;
    // One array per axis of m_depth + 1 values, slot 0 the newest; empty when freed.
    std::vector<std::vector<float>> m_history;
    int m_count = 0;
    int m_depth = 0;

private:
    void freeHistory();
};
