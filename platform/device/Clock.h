#pragma once
// The device clock: every tick, timer and sleep of the system reads it. The
// program uses the monotonic clock; tests install a manual clock and advance it.

namespace Osp { namespace Device {

class Clock {
public:
    virtual ~Clock() = default;
    virtual long long nowMs() const = 0;
    // Waits (real clock) or moves time on (manual clock). Timers do not fire here.
    virtual void sleepMs(long long ms) = 0;
    virtual bool isManual() const { return false; }
};

class RealClock : public Clock {
public:
    long long nowMs() const override;
    void sleepMs(long long ms) override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(long long startMs = 1000000) : m_now(startMs) {}
    long long nowMs() const override { return m_now; }
    void sleepMs(long long ms) override
    {
        if (ms > 0) m_now += ms;
    }
    bool isManual() const override { return true; }
    // Moves time on by ms, firing every timer that falls due, in due order, each
    // at its own due time.
    void advance(long long ms);
    void set(long long ms) { m_now = ms; }

private:
    long long m_now;
};

// The clock in force. Never null: a real clock until one is installed.
Clock& clock();
// Installs a clock (not owned); null restores the real clock.
void setClock(Clock* c);

}}  // namespace Osp::Device
