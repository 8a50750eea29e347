#pragma once
// Makes window input wake the event loop the moment it arrives, instead of
// waiting for the loop's next timer: the loop watches the display
// connection's descriptor (X11) and an eventfd that an SDL event watch
// signals for every event queued, from any thread (SDL_PushEvent, or drivers
// without a descriptor of their own).

#include <atomic>
#include <cstdint>
#include <functional>

struct SDL_Window;
union SDL_Event;

namespace Osp { namespace Device {

class SdlWakeup {
public:
    SdlWakeup() = default;
    ~SdlWakeup() { stop(); }
    SdlWakeup(const SdlWakeup&) = delete;
    SdlWakeup& operator=(const SdlWakeup&) = delete;

    // onInput runs on the event thread whenever input may be waiting.
    void start(SDL_Window* window, std::function<void()> onInput);
    void stop();
    // Clears the signal; call before reading SDL's queue.
    void drain();
    // SDL tells its watchers of an event just before queueing it, so a tap
    // pushed by another thread may wake the loop a moment before it can be
    // read. The reader counts what it takes; behind() says an announced
    // event is still on its way, settle() forgets ones that never came.
    void took() { ++m_taken; }
    bool behind() const { return m_taken < m_announced.load(); }
    void settle() { m_taken = m_announced.load(); }
    bool watchesDisplayConnection() const { return m_connectionWatch != 0; }

private:
    static int onEvent(void* self, ::SDL_Event* event);

    std::atomic<uint64_t> m_announced{0};
    uint64_t m_taken = 0;
    int m_eventFd = -1;
    int m_eventWatch = 0;  // event-loop watch ids
    int m_connectionWatch = 0;
    bool m_sdlWatch = false;
    std::function<void()> m_onInput;
};

}}  // namespace Osp::Device
