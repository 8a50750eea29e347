/*
 * Keeps a list of registrations, one per listener and sensor type, and passes samples to them
 * along two paths. RegistrationsFor gives out the ids of data-change registrations, and Deliver
 * takes samples for them by id. Interval registrations each hold a timer that fetches the newest
 * sample from SensorHub and calls Deliver itself. Both paths carry ids instead of pointers,
 * because the vector can move or lose entries in between. Listeners can be added only after
 * Construct has succeeded.
 */
#include "platform/uix/SensorManager.h"

#include "platform/device/EventLoop.h"
#include "platform/uix/internal/SensorHub.h"

namespace Osp { namespace Uix {

using namespace Osp::Base;

namespace {
// Shared by all managers and counted up for each registration, so the id of a replaced
// registration does not find its successor.
int s_nextRegistration = 1;
}

SensorManager::~SensorManager()
{
    // Timer callbacks capture this, so pending ones must be cancelled before the object goes away.
    for (Registration& r : m_regs)
        if (r.timerId) Device::EventLoop::instance().cancelTimer(r.timerId);
    m_regs.clear();
    if (m_constructed) SensorHub::instance().detach(this);
}

result SensorManager::Construct()
{
    if (m_constructed) return E_INVALID_STATE;
    if (SensorHub::instance().constructFails()) return E_SYSTEM;
    m_constructed = true;
    SensorHub::instance().attach(this);
    return E_SUCCESS;
}

bool SensorManager::IsAvailable(SensorType type) const
{
    return m_constructed && SensorHub::instance().isAvailable(type);
}

result SensorManager::GetMinInterval(SensorType type, long& interval) const
{
    if (!m_constructed) return E_INVALID_STATE;
    if (!SensorHub::instance().isAvailable(type)) return E_UNSUPPORTED_OPERATION;
    long v = SensorHub::instance().minInterval(type);
    // A negative bound means the device reports none; the caller's interval stays untouched on
    // every failure.
    if (v < 0) return E_UNSUPPORTED_OPERATION;
    interval = v;
    return E_SUCCESS;
}

result SensorManager::GetMaxInterval(SensorType type, long& interval) const
{
    if (!m_constructed) return E_INVALID_STATE;
    if (!SensorHub::instance().isAvailable(type)) return E_UNSUPPORTED_OPERATION;
    long v = SensorHub::instance().maxInterval(type);
    if (v < 0) return E_UNSUPPORTED_OPERATION;
    interval = v;
    return E_SUCCESS;
}

result SensorManager::AddSensorListener(ISensorEventListener& listener, SensorType type, long interval,
                                        bool dataChanged)
{
    if (!m_constructed) return E_INVALID_STATE;
    SensorHub& hub = SensorHub::instance();
    if (!hub.isAvailable(type)) return E_UNSUPPORTED_OPERATION;
    long lo = hub.minInterval(type), hi = hub.maxInterval(type);
    // A range of 10 to 1000 refuses 5 and 2000; with both bounds at -1, any positive interval
    // passes.
    if (interval <= 0 || (lo >= 0 && interval < lo) || (hi >= 0 && interval > hi)) return E_INVALID_ARG;

    // Keeps the listener and type pair unique. It comes after the checks, so a refused call leaves
    // the earlier registration working; finding none is normal here.
    RemoveSensorListener(listener, type);
    m_regs.push_back(
        Registration{s_nextRegistration++, &listener, type, interval, dataChanged, false, SensorData(), 0});
    if (!dataChanged) armTimer(m_regs.back());
    return E_SUCCESS;
}

result SensorManager::RemoveSensorListener(ISensorEventListener& listener, SensorType type)
{
    for (auto it = m_regs.begin(); it != m_regs.end(); ++it) {
        if (it->listener == &listener && it->type == type) {
            drop(it);
            return E_SUCCESS;
        }
    }
    return E_OBJ_NOT_FOUND;
}

result SensorManager::RemoveSensorListener(ISensorEventListener& listener)
{
    bool found = false;
    for (auto it = m_regs.begin(); it != m_regs.end();) {
        if (it->listener == &listener) {
            drop(it);
            found = true;
            // The erase in drop invalidates the iterator, so the scan starts over.
            it = m_regs.begin();
        } else {
            ++it;
        }
    }
    return found ? E_SUCCESS : E_OBJ_NOT_FOUND;
}

void SensorManager::drop(std::vector<Registration>::iterator it)
{
    if (it->timerId) Device::EventLoop::instance().cancelTimer(it->timerId);
    m_regs.erase(it);
}

SensorManager::Registration* SensorManager::find(int id)
{
    for (Registration& r : m_regs)
        if (r.id == id) return &r;
    return nullptr;
}

std::vector<int> SensorManager::RegistrationsFor(SensorType type) const
{
    std::vector<int> ids;
    for (const Registration& r : m_regs)
        if (r.type == type && r.dataChanged) ids.push_back(r.id);
    return ids;
}

void SensorManager::Deliver(int registrationId, const SensorData& sample)
{
    Registration* reg = find(registrationId);
    if (!reg) return;
    // The first sample passes because hasLast is still false; interval registrations also get
    // repeated values.
    if (reg->dataChanged && reg->hasLast && reg->last.SameValues(sample)) return;
    reg->last = sample;
    reg->hasLast = true;
    SensorData copy = sample;
    ISensorEventListener* listener = reg->listener;
    // Last use of this object: the listener may remove itself or delete the manager.
    listener->OnDataReceived(sample.GetSensorType(), copy, E_SUCCESS);
}

void SensorManager::armTimer(Registration& reg)
{
    int id = reg.id;
    reg.timerId = Device::EventLoop::instance().addTimer(reg.interval, [this, id]() {
        Registration* r = find(id);
        if (!r) return;
        // The fired timer's id is spent. Arming the next one before Deliver lets a listener that
        // removes itself cancel it, and nothing touches this object after the callback.
        r->timerId = 0;
        armTimer(*r);
        SensorData sample;
        if (SensorHub::instance().newest(r->type, sample)) Deliver(id, sample);
    });
}

}}  // namespace Osp::Uix
