/*
 * Connects one platform sensor to the program's own callbacks. init finds or makes a manager,
 * sizes the history and registers this object as listener; OnDataReceived then writes the samples
 * into slot 0 and raises "sensor". Older values are kept only if storeHistory is called between
 * samples. done undoes the registration and frees the history, and m_ownsManager decides whether
 * the manager is deleted too.
 */
#include "sensor/bSensor.h"

using namespace Osp::Uix;
using Osp::Base::IsFailed;

bSensor::bSensor() = default;

bSensor::~bSensor() { done(true); }

int bSensor::axesOf(SensorType type)
{
    switch (type) {
    case SENSOR_TYPE_MAGNETIC: return 6;  // the field and its heading, roll and pitch
    case SENSOR_TYPE_PROXIMITY: return 1;
    default: return 3;
    }
}

bool bSensor::init(SensorType type, int depth, int interval, SensorManager* manager)
{
    // An active sensor keeps its type, depth and interval; call done first to change them.
    if (m_active) return true;

    if (manager) {
        // An own manager kept by done(false) would be lost here.
        if (m_ownsManager && m_manager && m_manager != manager) {
            m_manager->RemoveSensorListener(*this);
            delete m_manager;
        }
        m_manager = manager;
        m_ownsManager = false;
    } else if (!m_manager) {
        SensorManager* own = new SensorManager();
        if (IsFailed(own->Construct())) {
            delete own;
            m_manager = nullptr;
            m_ownsManager = false;
            return false;
        }
        m_manager = own;
        m_ownsManager = true;
    }

    m_type = static_cast<unsigned char>(type);
    m_count = axesOf(type);
    m_depth = depth > 0 ? depth : 0;
    // The history must exist before the listener is added, because samples are written into it.
    // Depth 2 gives three slots per axis, 0 to 2.
    m_history.assign(static_cast<size_t>(m_count), std::vector<float>(static_cast<size_t>(m_depth) + 1, 0.0f));

    if (!m_manager->IsAvailable(type)) return false;

    long shortest = -1, longest = -1;
    if (IsFailed(m_manager->GetMinInterval(type, shortest))) shortest = -1;
    if (IsFailed(m_manager->GetMaxInterval(type, longest))) longest = -1;
    // With a shortest interval of 100, a request for 50 becomes 100.
    long used = interval;
    // A bound the manager does not give (-1) does not clamp: lowering to -1
    // would ask for an interval no manager accepts.
    if (shortest >= 0 && used < shortest) used = shortest;
    if (longest >= 0 && used > longest) used = longest;

    bool changesOnly = static_cast<int>(type) != 4;
    m_active = !IsFailed(m_manager->AddSensorListener(*this, type, used, changesOnly));
    if (!m_active) m_manager->RemoveSensorListener(*this, type);
    return m_active;
}

void bSensor::OnDataReceived(SensorType type, SensorData& data, result)
{
    if (type != static_cast<SensorType>(m_type)) return;
    long stamp = 0;
    if (!IsFailed(data.GetValue(SENSOR_DATA_KEY_TIMESTAMP, stamp))) m_timestamp = static_cast<unsigned>(stamp);
    for (int i = 0; i < m_count && i < static_cast<int>(m_history.size()); ++i) {
        float v = 0;
        // An axis that cannot be read keeps its previous value.
        if (!IsFailed(data.GetValue(SENSOR_DATA_KEY_FIRST_AXIS + i, v))) m_history[i][0] = v;
    }
    callback(u"sensor", this);
}

void bSensor::storeHistory()
{
    // Goes from the oldest slot down so that no value is overwritten before it is copied: 5, 4, 3
    // becomes 5, 5, 4. With depth 0 nothing moves.
    for (std::vector<float>& axis : m_history)
        for (int j = m_depth - 1; j >= 0; --j) axis[j + 1] = axis[j];
}

float bSensor::getValue(int axis, int slot) const
{
    // After done() there is no history to read: 0 rather than a read of freed memory.
    if (m_history.empty()) return 0.0f;
    // A history that is not empty has at least one axis, so axis 0 can be read here.
    if (axis < 0 || axis >= m_count) axis = 0;
    if (slot < 0 || slot > m_depth) return 0.0f;
    return m_history[axis][slot];
}

void bSensor::done(bool full)
{
    if (m_manager && m_active) {
        m_manager->RemoveSensorListener(*this, static_cast<SensorType>(m_type));
        m_active = false;
    }
    // After done(false) the manager stays for the next init. A manager passed in by the caller is
    // only let go, not deleted.
    if (full && m_manager) {
        if (m_ownsManager) {
            m_manager->RemoveSensorListener(*this);
            delete m_manager;
        }
        m_manager = nullptr;
        m_ownsManager = false;
    }
    freeHistory();
}

void bSensor::freeHistory()
{
    m_history.clear();
    // clear alone keeps the memory reserved; this asks for it to be given back.
    m_history.shrink_to_fit();
    m_count = 0;
}
