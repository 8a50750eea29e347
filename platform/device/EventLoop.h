#pragma once
// The one event thread: timers, file-descriptor readiness (poll, level-triggered),
// posted work and nested loops for modal boxes. Everything the framework sees
// runs from here, one call at a time.

#include <functional>
#include <map>
#include <vector>

namespace Osp { namespace Device {

class EventLoop {
public:
    static EventLoop& instance();

    // Timers on the device clock. Ids are never 0.
    int addTimer(long long delayMs, std::function<void()> fn);
    void cancelTimer(int id);
    long long nextTimerDue() const;  // -1 when no timer is pending
    void fireDueTimers();            // fires every timer due at the clock's now

    // Readiness of a descriptor: events are poll() bits (POLLIN, POLLOUT). The
    // handler is called on every loop turn while the condition holds.
    int watchFd(int fd, short events, std::function<void(short revents)> fn);
    void changeFdEvents(int id, short events);
    void unwatchFd(int id);

    // Work to run on the next loop turn, in posting order.
    void post(std::function<void()> fn);

    // One turn: waits up to maxWaitMs (capped by the next timer on a real clock;
    // a manual clock never waits for timers), then dispatches readiness, due
    // timers and posted work. Returns whether anything was dispatched.
    bool runOnce(int maxWaitMs);
    // Runs until quit() (depth 0) or until done() turns true (nested).
    void run();
    void runNested(const std::function<bool()>& done);
    void quit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }
    void resetQuit() { m_quit = false; }
    int depth() const { return m_depth; }

    // How many times the loop has polled (each turn is one wake-up): an idle
    // program should wake a handful of times a second, not thousands.
    unsigned long long wakeups() const { return m_wakeups; }

    // Hook called once per turn before waiting (the display polls its input here).
    void setIdleHook(std::function<void()> fn) { m_idleHook = std::move(fn); }
    // Drops every timer, watch and posted item (between tests).
    void reset();

private:
    struct TimerEntry {
        long long due;
        long long seq;
        std::function<void()> fn;
    };
    struct Watch {
        int fd;
        short events;
        std::function<void(short)> fn;
    };

    std::map<int, TimerEntry> m_timers;
    std::map<int, Watch> m_watches;
    std::vector<std::function<void()>> m_posted;
    std::function<void()> m_idleHook;
    int m_nextId = 1;
    long long m_seq = 0;
    bool m_quit = false;
    int m_depth = 0;
    unsigned long long m_wakeups = 0;
};

}}  // namespace Osp::Device
