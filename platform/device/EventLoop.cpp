/*
 * Each turn runs in a fixed order: idle hook, a poll whose wait is cut short by posted work or a
 * pending timer, ready descriptors, due timers, then posted callbacks. The plain and nested loops
 * repeat that turn and share one quit flag, so quitting inside a modal box also ends the loops
 * around it. Callbacks may change the tables they were called from, so each is moved out or copied
 * before it runs.
 */
#include "platform/device/EventLoop.h"

#include <poll.h>

#include <algorithm>
#include <climits>

#include "platform/device/Clock.h"

namespace Osp { namespace Device {

EventLoop& EventLoop::instance()
{
    static EventLoop loop;
    return loop;
}

int EventLoop::addTimer(long long delayMs, std::function<void()> fn)
{
    int id = m_nextId++;
    m_timers[id] = TimerEntry{clock().nowMs() + std::max(0LL, delayMs), m_seq++, std::move(fn)};
    return id;
}

void EventLoop::cancelTimer(int id) { m_timers.erase(id); }

long long EventLoop::nextTimerDue() const
{
    long long best = -1;
    for (const auto& [id, t] : m_timers)
        if (best < 0 || t.due < best) best = t.due;
    return best;
}

void EventLoop::fireDueTimers()
{
    // Fire in due order (then in creation order); a handler may add or cancel timers.
    for (;;) {
        long long now = clock().nowMs();
        int bestId = 0;
        const TimerEntry* best = nullptr;
        for (const auto& [id, t] : m_timers) {
            if (t.due > now) continue;
            if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) {
                best = &t;
                bestId = id;
            }
        }
        if (!best) return;
        // Taken out and erased before the call, so the handler can add or cancel timers freely;
        // the search then restarts with a fresh time.
        std::function<void()> fn = std::move(m_timers[bestId].fn);
        m_timers.erase(bestId);
        fn();
    }
}

int EventLoop::watchFd(int fd, short events, std::function<void(short)> fn)
{
    int id = m_nextId++;
    m_watches[id] = Watch{fd, events, std::move(fn)};
    return id;
}

void EventLoop::changeFdEvents(int id, short events)
{
    auto it = m_watches.find(id);
    if (it != m_watches.end()) it->second.events = events;
}

void EventLoop::unwatchFd(int id) { m_watches.erase(id); }

void EventLoop::post(std::function<void()> fn) { m_posted.push_back(std::move(fn)); }

bool EventLoop::runOnce(int maxWaitMs)
{
    // Runs before the wait is worked out, so work or timers the hook adds shorten this turn's
    // wait.
    if (m_idleHook) m_idleHook();
    bool dispatched = false;

    int wait = m_posted.empty() ? std::max(0, maxWaitMs) : 0;
    if (!clock().isManual()) {
        long long due = nextTimerDue();
        if (due >= 0) {
            long long left = due - clock().nowMs();
            // With a wait of 1000, a timer due in 40 ms gives 40, and one 5 ms overdue gives 0.
            wait = static_cast<int>(std::clamp(left, 0LL, static_cast<long long>(wait)));
        }
    }

    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (const auto& [id, w] : m_watches) {
        // Left out entirely, because poll reports errors and hang-ups even for an empty event
        // mask.
        if (w.events == 0) continue;
        fds.push_back(pollfd{w.fd, w.events, 0});
        ids.push_back(id);
    }
    int n = ::poll(fds.data(), fds.size(), wait);
    ++m_wakeups;
    if (n > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = m_watches.find(ids[i]);  // an earlier handler may have removed it
            if (it == m_watches.end()) continue;
            // A copy, since the handler may unwatch itself and destroy the stored function while
            // it runs.
            auto fn = it->second.fn;
            fn(fds[i].revents);
            dispatched = true;
        }
    }

    if (!clock().isManual()) {
        long long due = nextTimerDue();
        if (due >= 0 && due <= clock().nowMs()) {
            fireDueTimers();
            dispatched = true;
        }
    }

    if (!m_posted.empty()) {
        std::vector<std::function<void()>> work;
        // Work posted by these callbacks lands in the emptied queue and waits for the next turn.
        work.swap(m_posted);
        for (auto& fn : work) fn();
        dispatched = true;
    }
    return dispatched;
}

void EventLoop::run()
{
    ++m_depth;
    while (!m_quit) runOnce(1000);
    --m_depth;
}

void EventLoop::runNested(const std::function<bool()>& done)
{
    ++m_depth;
    while (!m_quit && !done()) {
        if (clock().isManual()) {
            // Nothing but input and sockets can move on under a manual clock;
            // nudge time so that box timeouts still end.
            if (!runOnce(0)) static_cast<ManualClock&>(clock()).advance(10);
        } else {
            runOnce(20);
        }
    }
    --m_depth;
}

void EventLoop::reset()
{
    // The id counter is not restarted, so an id kept from before cannot match a new timer or
    // watch.
    m_timers.clear();
    m_watches.clear();
    m_posted.clear();
    m_idleHook = nullptr;
    m_quit = false;
}

}}  // namespace Osp::Device
