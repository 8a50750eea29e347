/*
 * Schedules callbacks on the device event loop, counts permits under a mutex and condition
 * variable, and sleeps on the device clock. A timer needs Construct before Start, and a non-zero
 * m_id marks it as armed. A semaphore needs Create before its other calls, which otherwise give
 * E_INVALID_STATE.
 */
#include "platform/base/Runtime.h"

#include <chrono>

#include "platform/device/Clock.h"
#include "platform/device/DatagramLog.h"
#include "platform/device/EventLoop.h"

namespace Osp { namespace Base { namespace Runtime {

// The queued callback holds this, so an armed timer must be withdrawn before the object goes.
Timer::~Timer() { Cancel(); }

result Timer::Construct(ITimerEventListener& listener)
{
    m_listener = &listener;
    return E_SUCCESS;
}

result Timer::Start(int ms)
{
    if (!m_listener || m_id != 0) return E_INVALID_STATE;
    if (ms < 0) return E_INVALID_ARG;
    m_id = Device::EventLoop::instance().addTimer(ms, [this] {
        // Cleared before the listener runs, so that OnTimerExpired can Start the same timer again.
        m_id = 0;
        Device::logDatagramEvent("timer", "tick");
        m_listener->OnTimerExpired(*this);
    });
    return E_SUCCESS;
}

result Timer::Cancel()
{
    if (m_id == 0) return E_INVALID_STATE;
    Device::EventLoop::instance().cancelTimer(m_id);
    m_id = 0;
    return E_SUCCESS;
}

result Semaphore::Create(int count)
{
    if (count < 1) return E_INVALID_ARG;
    // The starting count is also the ceiling: after Create(2), a Release without a matching
    // Acquire is refused.
    m_count = m_max = count;
    m_created = true;
    return E_SUCCESS;
}

result Semaphore::Create(const String&, int count) { return Create(count); }

result Semaphore::Acquire(long timeout)
{
    if (!m_created) return E_INVALID_STATE;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Both waits test the count under the lock, so a spurious wake-up takes no permit.
    if (timeout < 0) {
        m_cv.wait(lock, [this] { return m_count > 0; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeout), [this] { return m_count > 0; })) {
        return E_TIMEOUT;
    }
    --m_count;
    return E_SUCCESS;
}

result Semaphore::TryToAcquire()
{
    if (!m_created) return E_INVALID_STATE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0) return E_TIMEOUT;
    --m_count;
    return E_SUCCESS;
}

result Semaphore::Release()
{
    if (!m_created) return E_INVALID_STATE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count >= m_max) return E_INVALID_STATE;
        ++m_count;
    }
    m_cv.notify_one();
    return E_SUCCESS;
}

result Thread::Sleep(long ms)
{
    if (ms < 0) return E_INVALID_ARG;
    Device::clock().sleepMs(ms);
    return E_SUCCESS;
}

}}}  // namespace Osp::Base::Runtime
