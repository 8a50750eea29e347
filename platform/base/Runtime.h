#pragma once
// Timers, semaphores and sleeping, all on the device clock and event thread.

#include <condition_variable>
#include <mutex>

#include "platform/base/Result.h"
#include "platform/base/String.h"

namespace Osp { namespace Base { namespace Runtime {

class Timer;

class ITimerEventListener {
public:
    virtual ~ITimerEventListener() = default;
    virtual void OnTimerExpired(Timer& timer) = 0;
};

// A one-shot timer: Start arms it, it fires once on the event thread.
class Timer : public Object {
public:
    Timer() = default;
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    result Construct(ITimerEventListener& listener);
    result Start(int ms);  // E_INVALID_STATE while running or before Construct
    result Cancel();
    bool IsRunning() const { return m_id != 0; }

private:
    ITimerEventListener* m_listener = nullptr;
    int m_id = 0;
};

class Semaphore : public Object {
public:
    static constexpr long INFINITE = -1;
    result Create(int count = 1);
    result Create(const String& name, int count = 1);
    result Acquire(long timeout = INFINITE);
    result TryToAcquire();
    result Release();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
    int m_max = 0;
    bool m_created = false;
};

class Thread {
public:
    // Blocks the caller for ms on the device clock (a manual clock moves on).
    static result Sleep(long ms);
};

}}}  // namespace Osp::Base::Runtime
