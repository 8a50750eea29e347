#pragma once
// Makes window input wake the event loop the moment it arrives, instead of
// waiting for the loop's next timer: the loop watches the display
// connection's descriptor (X11 or Wayland; SDL itself reads from it) and an
// eventfd that an SDL event watch signals for every event queued, from any
// thread (SDL_PushEvent, or drivers without a descriptor of their own).
// Between wake-ups the loop sleeps: nothing here polls or yields.

#include <atomic>
#include <cstdint>
#include <functional>

struct SDL_Window;
union SDL_Event;

namespace Osp { namespace Device {

class SdlWakeup {
public:
    // An event announced but not yet in SDL's queue is looked for again this
    // many times, this far apart, then forgotten (SDL may drop a queued event,
    // e.g. a resize superseded by the next one).
    static constexpr int RECHECKS = 3;
    static constexpr long long RECHECK_MS = 1;

    SdlWakeup() = default;
    ~SdlWakeup() { stop(); }
    SdlWakeup(const SdlWakeup&) = delete;
    SdlWakeup& operator=(const SdlWakeup&) = delete;

    // onInput runs on the event thread whenever input may be waiting.
    void start(SDL_Window* window, std::function<void()> onInput);
    void stop();
    // The reader counts each event it takes from SDL's queue, then calls
    // afterRead() once the queue is empty: that clears the signal and, when
    // an announced event is still on its way, has onInput run again shortly.
    void took() { ++m_taken; }
    void afterRead();
    bool behind() const { return m_taken < m_announced.load(); }
    void settle() { m_taken = m_announced.load(); }
    bool watchesDisplayConnection() const { return m_connectionWatch != 0; }
    // How often the display connection woke the loop (input, window events).
    unsigned long long connectionWakeups() const { return m_connectionWakeups; }

private:
    static int onEvent(void* self, ::SDL_Event* event);
    void drain();

    std::atomic<uint64_t> m_announced{0};
    uint64_t m_taken = 0;
    int m_eventFd = -1;
    int m_eventWatch = 0;  // event-loop watch ids
    int m_connectionWatch = 0;
    int m_recheckTimer = 0;
    unsigned long long m_connectionWakeups = 0;
    int m_rechecksLeft = RECHECKS;
    bool m_sdlWatch = false;
    std::function<void()> m_onInput;
};

}}  // namespace Osp::Device
