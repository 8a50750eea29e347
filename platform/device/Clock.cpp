/*
 * Supplies real and manual time and holds the pointer to the clock in force. Manual time steps
 * through the event loop's timers as it advances.
 */
#include "platform/device/Clock.h"

#include <chrono>
#include <thread>

#include "platform/device/EventLoop.h"

namespace Osp { namespace Device {

long long RealClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleepMs(long long ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ManualClock::advance(long long ms)
{
    long long end = m_now + (ms > 0 ? ms : 0);
    EventLoop& loop = EventLoop::instance();
    for (;;) {
        long long due = loop.nextTimerDue();
        if (due < 0 || due > end) break;
        // From 1000, advance(50) with a timer due at 1020 fires it at 1020, then ends at 1050. An
        // overdue timer never turns time back.
        if (due > m_now) m_now = due;
        loop.fireDueTimers();
    }
    m_now = end;
}

static RealClock s_realClock;
static Clock* s_clock = &s_realClock;

Clock& clock() { return *s_clock; }
void setClock(Clock* c) { s_clock = c ? c : &s_realClock; }

}}  // namespace Osp::Device
